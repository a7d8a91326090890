#include "app/q7.h"

#include "engine/torvel09.h"
#include "files/fsys.h"
#include "input/zfbios.h"
#include "memory/zfmem1.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "video/zfmx2.h"

namespace q7 {

void StartUnits() {
  fsys::FilesInit();
  zfmem1::MemInit();
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
}

void IdentifyProgram() {
  if (platform::ParamCount() != 1) return;
  const std::string arg = platform::ParamStr(1);
  if (arg == ":IDU:" || arg == ":ID:") {
    platform::WriteLineCrLf(kProgramId, false);
    ShutDown();
  }
  if (arg == ":NEED:") {
    platform::WriteLineCrLf(kNeedList, false);
    ShutDown();
  }
}

void ShutDown() {
  zfmem1::ReleaseArena();
  fsys::ShutdownFiles();
  platform::Halt(0);
}

void Program() {
  StartUnits();
  IdentifyProgram();
  platform::Randomize();
  zfmem1::InitArena(0);
  // The font, the mode scan, the content, the first mode and the main loop join here as the
  // driver, the engine and the input unit land.
  ShutDown();
}

}  // namespace q7
