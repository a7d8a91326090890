// way_out: a program of the kit's that shows frames with a tone on the speaker and then leaves
// the way its first argument names: `return`, `exit` (std::exit(7)), `exit0` (std::exit(0)),
// `end-exit` (EndOfRun and the text mode first, then std::exit(9)), `throw` (a
// std::runtime_error whose message holds a newline) or `throw-int` (a value that is no
// std::exception). Frame k shows a white bar k * 8 pixels wide on black; before it leaves it
// draws one more frame into the hidden page without showing it, so the last frame shown is
// frame kFrames. It also leaves a stored file open, `kept.zfs` in the current folder, holding
// the eight bytes "the cave": only the file layer's exit hook closes it, and patches its header's
// length.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "modexkit/file_methods.h"
#include "modexkit/tone.h"
#include "modexkit/fsys.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/program.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"

namespace {

constexpr int kFrames = 20;

std::string way = "return";

void DrawBar(int frame) {
  uint16_t page = uint16_t(zfmx2::VideoState.VisiblePage + 1);
  if (page >= zfmx2::VideoState.PageCount) page = 0;
  zfmx2::SetActivePage(page);
  zfmx2::FillRect(0, 0, 319, 199, 0);
  zfmx2::FillRect(0, 0, int16_t(frame * 8 - 1), 199, 15);
}

void Leave() {
  fsys::FilesInit();
  zfmx2::DriverInit();
  zfbios::InputInit();
  zfmx2::SetModeBySize(320, 200, 1);
  modexkit::Tone(440);
  fsys::OpenWriteSlot(0, "kept.zfs", modexkit::kMethodStore);
  fsys::WriteSlotBlock(0, "the cave", 8);
  for (int frame = 1; frame <= kFrames; ++frame) {
    DrawBar(frame);
    zfmx2::ShowPage(zfmx2::VideoState.ActivePage);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) return;
  }
  DrawBar(kFrames + 1);  // drawn, never shown
  if (way == "exit") std::exit(7);
  if (way == "exit0") std::exit(0);
  if (way == "end-exit") {
    modexkit::EndOfRun();
    platform::Regs r;
    r.ax = 0x0003;
    platform::Intr(0x10, r);
    std::exit(9);
  }
  if (way == "throw") throw std::runtime_error("the cave fell in\non the probe");
  if (way == "throw-int") throw 42;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) way = argv[1];
  return modexkit::Run(argc, argv, Leave, "way_out");
}
