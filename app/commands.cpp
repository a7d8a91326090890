// The key commands (one keystroke per frame) and the mouse's scroll moves and block editing.
#include <string>

#include "content.h"
#include "q7.h"
#include "modexkit/pc/real6.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

using zfmx2::VideoState;

namespace {

struct Preset {
  uint16_t w, h;
};
constexpr Preset kPresets[10] = {{320, 200}, {320, 240}, {320, 256}, {360, 200}, {360, 240},
                                 {360, 256}, {256, 200}, {256, 240}, {256, 256}, {400, 300}};

void SetBanner(std::string text, int32_t ticks) {
  Banner = std::move(text);
  BannerTicks = ticks;
}

void Toggle(bool& b) { b = !b; }
void Toggle(uint8_t& b) { b = b == 0 ? 1 : 0; }

uint8_t* MapBytes() { return platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0)); }

}  // namespace

void ModeChanged() {
  SetupScreen();
  SetBanner(std::to_string(VideoState.ScreenWidth) + "x" + std::to_string(VideoState.ScreenHeight), 30);
}

void SelectPreset(int index) {
  zfmx2::SetModeBySize(kPresets[index].w, kPresets[index].h, 1);
  ModeChanged();
}

void RunCommand() {
  zfbios::InputStateRec& in = zfbios::InputState;
  uint8_t& key = in.KeyCode;
  if (ReverseCursor && key >= 1 && key <= 4) key = uint8_t(((key - 1) ^ 1) + 1);
  if (key >= 14 && key <= 23) {
    const uint8_t m = in.AnyShift ? 0x08 : in.Ctrl ? 0x80 : in.Alt ? 0x01 : 0;
    if (m != 0) {
      if (key <= 19) {
        const platform::FarPtr flags = torvel09::ShapeTable.Get() + (key - 14) * 7 + 6;
        platform::Poke8(flags, uint8_t(platform::Peek8(flags) ^ m));
      }
      key = 0;
    }
  }
  const bool shift = in.Shift != 0;
  const uint16_t w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  switch (key) {
    case 1: if (StepY > -32) --StepY; break;
    case 2: if (StepY < 32) ++StepY; break;
    case 3: if (StepX > -32) --StepX; break;
    case 4: if (StepX < 32) ++StepX; break;
    case 5: if (Inset > 0) --Inset; break;
    case 6: {
      int16_t m = int16_t(w < h - 40 ? w : h - 40);
      m = int16_t(m / 2 - 1);
      if (Inset <= m) ++Inset;
      break;
    }
    case 7:
      StepX = StepY = 0;
      ScrollX = ScrollY = 0;
      LastTick = BiosTicks();
      break;
    case 8:
      StepX = StepY = 0;
      LastTick = BiosTicks();
      break;
    case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
      SelectPreset(key - 14);
      break;
    case 26: Toggle(SpritesOn); break;
    case 27: QuitRequested = true; break;
    case 42: PlaneSelect = uint8_t((PlaneSelect + 1 + 5) % 5); break;
    case 47: PlaneSelect = uint8_t((PlaneSelect - 1 + 5) % 5); break;
    case 43:
      if (MousePresent) {
        ActualBlock = uint8_t(ActualBlock + (shift ? 16 : 1));
        ShowActualBlock(ActualBlock);
      }
      break;
    case 45:
      if (MousePresent) {
        ActualBlock = uint8_t(ActualBlock - (shift ? 16 : 1));
        ShowActualBlock(ActualBlock);
      }
      break;
    case 44: SpinSpeed = int16_t(SpinSpeed - (shift ? 8 : 1)); break;
    case 46: SpinSpeed = int16_t(SpinSpeed + (shift ? 8 : 1)); break;
    case 48:
      zfmx2::SetMode(SmallestMode);
      ModeChanged();
      break;
    case 57:
      zfmx2::SetMode(BiggestMode);
      ModeChanged();
      break;
    case 49: {
      uint8_t* blocks = platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0));
      for (int i = 0; i < 255 * 256; ++i) {
        if (blocks[i] == 254)
          blocks[i] = 255;
        else if (blocks[i] == 255)
          blocks[i] = 254;
      }
      ShowActualBlock(ActualBlock);  // the panel's copy of the block changed with the rest
      break;
    }
    case 50: {
      uint8_t* maps = MapBytes();
      for (int i = 8192; i < 16384; ++i) maps[i] ^= 0x80;
      break;
    }
    case 65: case 66: case 67: case 68:
      MakeBlockDesign(uint8_t(key - 65));
      if (shift) MakeDoubledLayout();
      ShowActualBlock(ActualBlock);
      break;
    case 69: SpriteFlags ^= 0x80; break;
    case 70: Toggle(FixSprite); break;
    case 71: SpriteSize = shift ? uint16_t(SpriteSize - 8) : uint16_t((SpriteSize - 256) & 0xFF00); break;
    case 72: SpriteSize = shift ? uint16_t(SpriteSize + 8) : uint16_t((SpriteSize + 256) & 0xFF00); break;
    case 73: CentreShape = uint8_t((CentreShape + 1) % 6); break;
    case 76: Toggle(PlaneRenderer); break;
    case 77: {
      uint16_t m;
      do {
        m = uint16_t(1 + platform::Random(VideoState.ModeCount));
      } while (zfmx2::ModePlanar(m) != 1 || zfmx2::ModePageCount(m) < 2);
      zfmx2::SetMode(m);
      ModeChanged();
      break;
    }
    case 78:
      SpriteRoutine = uint8_t((SpriteRoutine + 1) % 2);
      SetBanner(std::string(SpriteRoutine == 0 ? "old" : "new") + " sprite routine", 30);
      break;
    case 79:
      Toggle(StatusOn);
      if (!StatusOn) SetupScreen();
      break;
    case 80: Toggle(torvel09::DitherByPage); break;
    case 81: torvel09::ShadeThreshold ^= 5; break;
    case 82: Toggle(ReverseCursor); break;
    case 83:
      torvel09::SpriteOptions = uint8_t(torvel09::SpriteOptions + 1);
      if (torvel09::SpriteOptions > 1) torvel09::SpriteOptions = 0;
      SetBanner("Engine #" + std::to_string(torvel09::SpriteOptions + 1), 30);
      break;
    case 86: Toggle(RetraceWait); break;
    case 87: {
      const platform::FarPtr flags = torvel09::ShapeTable.Get() + 6;
      platform::Poke8(flags, uint8_t(platform::Peek8(flags) ^ 0x40));
      break;
    }
    case 88: SpriteFlags ^= 0x20; break;
    case 89: SpriteFlags ^= 0x10; break;
    case 90: SpriteFlags ^= 0x40; break;
    case 94: ShowHelp(); break;
    case 225: zfbios::KeyCommands.Assign("F,,HHHHHHHHHH"); break;
    default: break;
  }
}

void MouseEdit() {
  const uint16_t mx = zfbios::MouseX, my = zfbios::MouseY;
  const bool left = zfbios::MouseLeft != 0, right = zfbios::MouseRight != 0;
  const int16_t h = int16_t(VideoState.ScreenHeight);
  const ViewRect v = ViewRectangle();

  // 1. Click code.
  ClickCode = 0;
  if (left) ClickCode = PrevLeft ? 2 : 1;
  if (right) ClickCode = PrevRight ? -2 : -1;
  PrevLeft = left;
  PrevRight = right;
  if (left && right) ClickCode = -32768;

  // 2. Panel cell; the quotient truncates toward zero, so row H - 47 still gives 0.
  const uint16_t cx = mx / 8;
  const int16_t cy = int16_t(int16_t(int16_t(my) - (h - 40)) / 8);

  // 3. Speed arrows.
  if (ClickCode != 0 && cx < 4 && cy == 1) {
    StepX = StepY = 0;
    if (left && right) {
      ScrollX = ScrollY = 0;
    } else {
      const int16_t s = (ClickCode == 1 || ClickCode == 2) ? 16 : 64;
      switch (cx) {
        case 0: ScrollY = int16_t(ScrollY - s); break;
        case 1: ScrollY = int16_t(ScrollY + s); break;
        case 2: ScrollX = int16_t(ScrollX - s); break;
        default: ScrollX = int16_t(ScrollX + s); break;
      }
    }
    ClickCode = 0;
  }

  // 4. Status line.
  if (ClickCode != 0 && cx < 17 && cy == 0 && cx != 8) {
    StepX = StepY = 0;
    const int16_t s = left ? 16 : right ? -17 : 0;
    if (cx < 8)
      ScrollX = int16_t(ScrollX + s);
    else
      ScrollY = int16_t(ScrollY + s);
  }

  // 5.
  if (ScrollX < 0) ScrollX = 0;
  if (ScrollY < 0) ScrollY = 0;

  // 6. A held button repeats the scroll moves only.
  if (ClickCode == 2 || ClickCode == -2) ClickCode = 0;

  // 7. Actual block.
  if (ClickCode != 0 && cx < 3 && cy > 1) {
    ActualBlock = uint8_t(ActualBlock + uint8_t(ClickCode));
    ShowActualBlock(ActualBlock);
    ClickCode = 0;
  }

  // 8. Level.
  if (ClickCode != 0 && v.x1 <= int16_t(mx) && int16_t(mx) <= v.x2 && v.y1 <= int16_t(my) &&
      int16_t(my) <= v.y2) {
    const uint8_t f = platform::Peek8(platform::BiosData(platform::bda::kKbdFlags1)) & 0x0F;
    const int k = (f >= 1 && f <= 3) ? 1 : f == 4 ? 2 : f == 8 ? 3 : 0;
    const uint16_t px = uint16_t(platform::TruncMul(torvel09::ScrollFactor[k], ScrollX));
    const uint16_t py = uint16_t(platform::TruncMul(torvel09::ScrollFactor[k], ScrollY));
    const uint16_t mw = uint16_t(16 * torvel09::MapWidth[k]), mh = uint16_t(16 * torvel09::MapHeight[k]);
    if (mw == 0 || mh == 0) return;  // a plane without a map has no cell to edit
    const uint16_t col = uint16_t(uint16_t(uint16_t(mx - v.x1) + px) % mw) / 16;
    const uint16_t row = uint16_t(uint16_t(uint16_t(my - v.y1) + py) % mh) / 16;
    const uint16_t i = uint16_t(torvel09::MapOffset[k] + col * torvel09::MapHeight[k] + row);
    uint8_t* maps = MapBytes();
    if (right && maps[i] != 0) {
      ActualBlock = maps[i];
      ShowActualBlock(ActualBlock);
    }
    if (left) maps[i] = maps[i] == ActualBlock ? 0 : ActualBlock;
  }
}

}  // namespace q7
