// key_echo: a program of the kit's that shows what the keyboard hands it. Each frame it writes
// the words new in the BIOS keyboard buffer (scan code and character) and the keyboard flag
// bytes when they changed, with the frame's number, to standard output. A window session and
// the headless replay of its recording must write the same lines. Escape ends it.
#include <cstdint>
#include <cstdio>

#include "modexkit/platform/memory.h"
#include "modexkit/program.h"
#include "modexkit/zfmx2.h"

namespace {

uint16_t Bda16(uint16_t ofs) { return platform::Peek16(platform::FarPtr(platform::kBiosDataSeg, ofs)); }
uint8_t Bda8(uint16_t ofs) { return platform::Peek8(platform::FarPtr(platform::kBiosDataSeg, ofs)); }

void Echo() {
  zfmx2::DriverInit();
  zfmx2::SetModeBySize(320, 200, 1);
  uint32_t flags = 0xFFFFFFFF;
  bool escape = false;
  for (uint32_t frame = 0; !escape; ++frame) {
    zfmx2::ShowPage(0);
    zfmx2::WaitRetrace();
    // Flags: 17h (Shift, Ctrl, Alt, locks), 18h (left Ctrl and Alt, keys held), 96h (right Ctrl
    // and Alt, E0 prefix).
    const uint32_t now = uint32_t(Bda8(0x17)) | uint32_t(Bda8(0x18)) << 8 | uint32_t(Bda8(0x96)) << 16;
    if (now != flags) std::printf("%u flags %06X\n", frame, now);
    flags = now;
    uint16_t head = Bda16(0x1A);
    while (head != Bda16(0x1C)) {
      const uint16_t word = Bda16(head);
      std::printf("%u key %04X\n", frame, word);
      if (word >> 8 == 0x01) escape = true;
      head = uint16_t(head + 2);
      if (head >= Bda16(0x82)) head = Bda16(0x80);
    }
    platform::Poke16(platform::FarPtr(platform::kBiosDataSeg, 0x1A), head);
    std::fflush(stdout);
    if (modexkit::FrameDone()) break;
  }
  modexkit::EndOfRun();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Echo, "key_echo"); }
