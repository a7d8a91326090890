// checks_probe: a program of the kit's that makes every mistake the kit's notes name, one after
// the other, then shows frames while a script presses a key and leaves by std::exit(0). Built
// twice, as a debug build (CHECKS_PROBE_DEBUG) and as a release build (NDEBUG).
#if defined(CHECKS_PROBE_DEBUG)
#undef NDEBUG
#elif !defined(NDEBUG)
#define NDEBUG
#endif
#include <cstdint>
#include <cstdlib>

#include "modexkit/input.h"
#include "modexkit/program.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace {

void Mistakes() {
  zfmx2::SetModeBySize(320, 200, 1);  // before DriverInit
  static const platform::FarPtr owner = platform::ReserveData(4);
  zfmem1::AllocBlock(owner, 1000, 0, false);  // no arena
  zfmx2::DriverInit();
  zfbios::InputInit();
  zfmx2::FillRect(0, 0, 9, 9, 1);  // no mode
  uint8_t colours[768] = {};
  zfmx2::SetPalette(colours);         // no mode: the mode's colours come over these
  zfmx2::SetModeBySize(320, 200, 1);  // a mode at last
  zfmx2::SetModeBySize(361, 240, 1);  // no such size
  torvel09::DrawSpriteNew(100, 100, 0, 256, 0, 0, 0);  // SpriteClip never set
  modexkit::KeyPressed(modexkit::kKeyEscape);          // no keyboard handler
  // The script's key arrives with no handler to keep it, and the program reads no BIOS keys.
  for (int frame = 0; frame < 20; ++frame) {
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) break;
  }
  // Leaving by std::exit: the exit hooks and the end of the run say nothing more.
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Mistakes, "checks_probe"); }
