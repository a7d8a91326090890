/*
 * Carries the program from unit start-up to exit. Program resets the state, starts the units and
 * lets IdentifyProgram end early. Otherwise it builds the content and first screen, then runs the
 * frame loop. Both ways out lead through ShutDown, which does not return.
 */
#include "q7.h"

#include "content.h"
#include "modexkit/fsys.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

void StartUnits() {
  fsys::FilesInit();
  zfmem1::MemInit();
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
}

void IdentifyProgram() {
  // An identification argument counts only when it stands alone.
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

void SetUpContentAndScreen() {
  DescrambleFont();
  zfmem1::InitArena(0);
  ScanModes();
  SizePointerBackgrounds();
  AllocLevelMemory();
  MakeSprites();
  MakeBlockDesign(1);
  MakePlanes();
  MakeColourTables();

  Banner = std::string(1, '\xFF') + " ZANDORIA FORGE 2004";
  BannerTicks = 54;
  zfmx2::SetModeBySize(320, 200, 1);
  LoadPalette();
  // The pointer starts in the bottom right corner, with room for its 16x16 pixels.
  zfbios::MouseX = uint16_t(zfmx2::VideoState.ScreenWidth - 16);
  zfbios::MouseY = uint16_t(zfmx2::VideoState.ScreenHeight - 16);
  SetupScreen();
  zfmx2::SetPalette(Palette());
  MakeShadeTables();
}

void Program() {
  ResetState();
  ResetFont();
  StartUnits();
  IdentifyProgram();
  platform::Randomize();
  // Must follow Randomize, which would otherwise replace the fixed seed.
  if (SeedFixed) platform::RandSeed = FixedSeed;
  SetUpContentAndScreen();
  RunMainLoop();
  if (EndHook) EndHook();
  platform::Regs r;
  // Function 0 with mode 3 returns to 80x25 text.
  r.ax = 0x0003;
  platform::Intr(0x10, r);
  ShutDown();
}

}  // namespace q7
