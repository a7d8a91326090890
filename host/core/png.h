// PNG files of the scanned-out picture at its native size.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "messages_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

// Replace: the named file is created or overwritten (a link is followed: the user named it).
// CreateNew: only a file that does not exist yet, never through a link (EEXIST otherwise).
// RenameOver (pictures only): a new file, or one that replaces a regular file the user may
// write; written beside it and renamed over it, so that a cut write leaves the old one whole.
// A link is replaced by nothing (ELOOP), nor is a folder (EISDIR) or another file (EEXIST).
enum class WriteMode { Replace, CreateNew, RenameOver };

// Opens `path` for writing as `mode` (Replace or CreateNew) says; nullptr with errno set when
// it cannot. The opening never waits: a FIFO that nobody reads fails with ENXIO. `regular`
// tells whether it is a regular file (which a failed writer removes; a device it leaves alone).
FILE* OpenOutput(const std::string& path, WriteMode mode, bool& regular);

// Why writing `path` failed with `error`, for a one-line message: strerror's words, or the
// opener's own where they say more ("nobody reads the FIFO").
std::string WriteErrorText(const std::string& path, int error);

// 8-bit RGB, no interlace. Returns false with errno set on any failure, and then leaves no
// half-written regular file behind.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              WriteMode mode = WriteMode::Replace);
bool WritePng(const std::string& path, const platform::scanout::Picture& picture,
              WriteMode mode = WriteMode::Replace);

// Reads an 8-bit RGB or RGBA PNG back as RGB (alpha dropped). For tests and scripts.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);

// The scan-out of the emulated VGA right now, as a PNG.
bool WriteScreenshot(const std::string& path, WriteMode mode = WriteMode::Replace);

// Pictures the user asked for that could not be written: the program's exit code tells.
void NoteFailedWrite();
int FailedWrites();
void ResetFailedWrites();

}  // namespace modexkit::host
