// The text of the kit's messages: the program's name in them, names made safe to print, UTF-8
// decoding, the words for a failed write, and whether two names given by the user are one file.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace modexkit::host {

// The name the host gives the running program in its messages, window title and file names:
// "q7" until a program names itself.
const char* ProgramName();
void SetProgramName(const std::string& name);

// `text` (a file name, a token of a script) made safe for a one-line message on a terminal:
// control characters (C0, DEL, C1), characters that show as nothing or reorder the line (a byte
// order mark, zero-width and direction marks) and bytes that are no UTF-8 are written as \xNN
// per byte, so that no newline splits the line, no escape sequence reaches the terminal and
// nothing in a name hides.
std::string Printable(std::string_view text);

// The first code point of UTF-8 text and its length in bytes (0 for empty or invalid text).
char32_t DecodeUtf8(std::string_view text, size_t* length = nullptr);

// Why a file could not be written, for a message: "not enough memory" for ENOMEM, otherwise the
// system's text for the error.
std::string WriteErrorText(int error);

// What a name refers to: for a file that exists, its device and inode (through links, hard
// links and any spelling); for a name still to be made, the real path of its folder and its
// name, where a dangling link counts as the name it points to.
struct FileIdentity {
  bool exists = false;
  bool characterDevice = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
};
FileIdentity IdentifyFile(const std::string& name);

// Character devices (/dev/null, a terminal) hold nothing to lose and are never the same file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace modexkit::host
