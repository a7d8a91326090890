// A clean emulated PC with the file layer started, working in a fresh temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/file_kinds.h"
#include "fsys_internal.h"
#include "modexkit/fsys.h"
#include "platform/pc/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that is missing or cannot be opened reads as empty, so a test that must tell the two
// apart asks fs::exists as well.
inline Bytes ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Lowest byte first: 78h 56h 34h 12h gives 12345678h. at() throws when fewer than four bytes are
// left.
inline uint32_t LE32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
         uint32_t(b.at(at + 3)) << 24;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "q7-files-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_ = fs::current_path();
    fs::current_path(dir_);
    platform::ResetRuntime();
    platform::PowerOn();
    // The limit is set after the machine is powered on and before FilesInit, so the file layer
    // already starts with the smaller heap.
    if (heapEndSeg_ != 0) platform::SetHeapEnd(heapEndSeg_);
    platform::IOResult();
    fsys::LastFileError = 0;
    fsys::LastIoResult = 0;
    fsys::FilesInit();
  }
  void TearDown() override {
    fsys::ShutdownFiles();
    platform::ExitProc = nullptr;
    platform::ResetRuntime();
    // Leaves the temporary folder before it is deleted; with `ec`, a failed deletion does not
    // throw.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Stores `data` with `method` as a bare stream (no header, no entry) and returns the file.
  Bytes EncodeBare(uint8_t method, const Bytes& data, uint8_t slot = 0) {
    fsys::OpenWriteSlot(slot, "bare.bin", method, 0);
    EXPECT_EQ(fsys::SlotMode[slot], fsys::kModeWrite);
    fsys::WriteSlotBlock(slot, data.data(), uint32_t(data.size()));
    // Buffered methods hold back up to 254 bytes until the close, so the file is complete only
    // after it.
    fsys::CloseSlot(slot);
    return ReadHostFile(Path("bare.bin"));
  }

  fs::path dir_;
  fs::path saved_;
  uint16_t heapEndSeg_ = 0;  // set before SetUp for a limited heap
};
