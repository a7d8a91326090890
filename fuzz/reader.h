// What the stored-file fuzz targets share: in-memory files that the file layer opens by name,
// a layer started once, and a reading to the end that checks what every reading must keep.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fsys_internal.h"
#include "modexkit/fsys.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

namespace fuzz {

// Ends the run as a finding: libFuzzer reports the abort with the input that caused it.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A file in memory, reached through its /proc name so that the layer opens it like any other.
class MemFile {
 public:
  MemFile() {
    fd_ = ::memfd_create("q7-fuzz", MFD_CLOEXEC);
    Check(fd_ >= 0, "memfd_create");
    name_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void Set(const uint8_t* data, size_t size) {
    Check(::ftruncate(fd_, 0) == 0, "ftruncate");
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(done));
      Check(n > 0, "pwrite");
      done += size_t(n);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// The emulated machine and the layer, started once for the whole run.
inline void StartLayer() {
  static bool started = false;
  if (started) return;
  started = true;
  platform::ResetRuntime();
  platform::PowerOn();
  fsys::FilesInit();
}

// How a run reads, picked from the input so that the fuzzer explores it too.
struct Style {
  uint16_t buffer;    // the slot's buffer size
  uint16_t resizeAt;  // after this many bytes the buffers are resized (a flush of every slot)
  bool blocks;        // ReadSlotBlock in varying pieces rather than ReadSlotByte
};
inline Style PickStyle(const uint8_t* data, size_t size) {
  static const uint16_t kBuffers[] = {1, 3, 64, 4096};
  uint32_t h = uint32_t(size);
  for (size_t k = 0; k < size && k < 8; ++k) h = h * 31 + data[k];
  return Style{kBuffers[h % 4], uint16_t(h / 4 % 700), (h / 2800) % 2 == 1};
}

// Reads an opened slot to its end. `most` is what the stored bytes can decode to at most.
// Returns the bytes read.
inline uint64_t ReadToEnd(uint8_t slot, const Style& style, uint64_t most) {
  using namespace fsys;
  Check(SlotMode[slot] == kModeRead, "an opening without error leaves a read slot");
  uint64_t n = 0;
  uint8_t piece[512];
  while (SlotEof[slot] == 0) {
    if (n == style.resizeAt) SetSlotBuffer(slot, uint16_t(style.buffer == 1 ? 200 : 1));
    if (style.blocks) {
      const uint32_t want = 1 + uint32_t(n % sizeof piece);
      const uint32_t got = ReadSlotBlock(slot, piece, want);
      Check(got > 0 && got <= want, "a block read with data left gives 1..Count bytes");
      n += got;
    } else {
      ReadSlotByte(slot);
      ++n;
    }
    Check(n <= most, "the reader gave more than its stored bytes can hold");
  }
  Check(ReadSlotByte(slot) == 0 && SlotEof[slot] == 1, "a slot at its end stays there and gives 0");
  Check(SlotCount[slot] == n, "SlotCount counts the bytes taken");
  return n;
}

inline void CloseAndCheck(uint8_t slot) {
  fsys::CloseSlot(slot);
  Check(fsys::SlotMode[slot] == 0 && !fsys::SlotFile[slot].IsOpen(), "close leaves the slot closed");
  fsys::SetSlotBuffer(slot, 0);
}

inline void CheckRefused(uint8_t slot) {
  Check(fsys::SlotError[slot] != 0, "an opening that leaves the slot closed sets an error");
  Check(fsys::SlotMode[slot] == 0 && !fsys::SlotFile[slot].IsOpen(), "a refused opening leaves nothing open");
}

}  // namespace fuzz
