// open_loop: a program of the kit's that opens the file named on its command line every frame,
// through each opening the kit makes for a program: the image loader, a typed file for reading
// and one for writing, a read slot and a write slot of the file layer. After the first frame it
// writes one line with what each opening gave, so that a test knows it got past them; it runs
// until the host asks it to end, as a headless run without --frames does until a signal.
#include <cstdint>
#include <cstdio>
#include <string>

#include "modexkit/fsys.h"
#include "modexkit/images.h"
#include "modexkit/platform/typed_file.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/runtime/runtime.h"

namespace {

void OpenLoop() {
  const std::string name = platform::ParamStr(1);
  fsys::FilesInit();
  zfmem1::MemInit();
  fsys::SetSlotBuffer(0, fsys::kDefaultSlotBuffer);
  fsys::SetSlotBuffer(1, fsys::kDefaultSlotBuffer);
  zfmem1::InitArena(0);
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfmx2::SetModeBySize(320, 200, 1);
  platform::FileRec f;
  platform::Assign(f, name);
  for (uint32_t frame = 1;; ++frame) {
    const int image = modexkit::LoadImageFile(name);
    platform::Reset(f, 1, platform::OpenAccess::kRead);
    const int reading = platform::IOResult();
    if (f.IsOpen()) platform::Close(f);
    platform::Reset(f, 1, platform::OpenAccess::kWrite);
    const int writing = platform::IOResult();
    if (f.IsOpen()) platform::Close(f);
    fsys::OpenReadSlot(0, name);
    const int readSlot = fsys::SlotError[0];
    fsys::CloseSlot(0);
    fsys::OpenWriteSlot(1, name, 0, fsys::kDirHeader, true);
    const int writeSlot = fsys::SlotError[1];
    fsys::CloseSlot(1);
    if (frame == 1) {
      std::printf("image %d, typed file for reading %d and writing %d, read slot %d, write slot %d\n", image,
                  reading, writing, readSlot, writeSlot);
      std::fflush(stdout);
    }
    zfmx2::ShowPage(0);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) break;
  }
  modexkit::EndOfRun();
  fsys::ShutdownFiles();
  zfmem1::ReleaseArena();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, OpenLoop, "open_loop"); }
