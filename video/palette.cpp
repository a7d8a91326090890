// The 256 colours through the video BIOS's DAC block services, 8-bit tables on the caller's side.
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace zfmx2 {

namespace {

// The 768-byte working table that the BIOS reads and fills, in the driver's data.
platform::FarPtr WorkTable() {
  static const platform::FarPtr table = platform::ReserveData(768);
  return table;
}

void DacBlock(uint8_t subfunction, platform::FarPtr table) {
  platform::Regs r;
  r.ax = uint16_t(0x1000 | subfunction);
  r.bx = 0;
  r.cx = 256;
  r.es = table.seg;
  r.dx = table.ofs;
  platform::Intr(0x10, r);
}

}  // namespace

void SetPalette(const uint8_t* palette) {
  if (platform::checks::On() && VideoState.CurrentMode == 0)
    platform::checks::Note(platform::checks::Mistake::kColoursBeforeMode,
                           "zfmx2::SetPalette with no video mode set, so setting the mode loads the BIOS's "
                           "colours over these",
                           "set the mode first, then the colours");
  uint8_t* work = platform::MemAt(WorkTable());
  for (int i = 0; i < 768; ++i) work[i] = uint8_t(palette[i] / 4);
  DacBlock(0x12, WorkTable());
}

void SetPalette(platform::FarPtr palette) { SetPalette(platform::MemAt(palette)); }

void GetPalette(uint8_t* palette) {
  DacBlock(0x17, WorkTable());
  const uint8_t* work = platform::MemAt(WorkTable());
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t((work[i] * 4) | (work[i] / 16));
}

void GetPalette(platform::FarPtr palette) { GetPalette(platform::MemAt(palette)); }

}  // namespace zfmx2
