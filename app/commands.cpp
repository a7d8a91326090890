// The key commands (one keystroke per frame) and the mouse's scroll moves and block editing.
#include <string>

#include "content.h"
#include "q7.h"
#include "modexkit/platform/real6.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

using zfmx2::VideoState;

namespace {

// Turns one key code or the current mouse state into changes of the program's shared state: scroll
// position and speed, display mode, blocks, maps and sprite settings. RunCommand first lets
// AdjustKey rewrite or use up the key, then offers it to each command group until one reports that
// it took it. MouseEdit works in numbered steps that hand a click code down, and a step that uses
// up the click sets it to 0. Each change of mode goes through ModeChanged, which sets the screen
// up again.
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

// Call this after the mode is set: the banner text is built from the size the driver then holds.
void ModeChanged() {
  SetupScreen();
  SetBanner(std::to_string(VideoState.ScreenWidth) + "x" + std::to_string(VideoState.ScreenHeight), 30);
}

void SelectPreset(int index) {
  zfmx2::SetModeBySize(kPresets[index].w, kPresets[index].h, 1);
  ModeChanged();
}

namespace {

namespace key = zfbios::keycode;

// Reversed cursor keys trade Up with Down and Left with Right; a function key with a modifier
// flips a shape flag of F1..F6's shape instead of changing the mode, and is used up.
void AdjustKey(zfbios::InputStateRec& in) {
  uint8_t& code = in.KeyCode;
  // An odd code and the even one after it change places: 1 gives (0 ^ 1) + 1 = 2, and 2 gives (1 ^
  // 1) + 1 = 1.
  if (ReverseCursor && code >= key::kUp && code <= key::kRight) code = uint8_t(((code - 1) ^ 1) + 1);
  if (code < key::kF1 || code > key::kF10) return;
  // One modifier counts when several are held: Shift goes before Ctrl, and Ctrl before Alt.
  const uint8_t m = in.AnyShift ? torvel09::kNoShade
                    : in.Ctrl   ? torvel09::kOwnPalette
                    : in.Alt    ? torvel09::kNibblePixels
                                : 0;
  if (m == 0) return;
  if (code <= key::kF6) {
    // A shape record takes 7 bytes with its flags in the last one, so F3 reaches byte 2 * 7 + 6 =
    // 20 of the table.
    const platform::FarPtr flags = torvel09::ShapeTable.Get() + (code - key::kF1) * 7 + 6;
    platform::Poke8(flags, uint8_t(platform::Peek8(flags) ^ m));
  }
  // F7 to F10 with a modifier flip nothing but are cleared too, so they do not select a preset.
  code = key::kNone;
}

// Scroll speed and the view's inset. False when the key is not one of these commands.
bool ViewCommand(uint8_t code) {
  const uint16_t w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  switch (code) {
    case key::kUp:
      if (StepY > -32) --StepY;
      break;
    case key::kDown:
      if (StepY < 32) ++StepY;
      break;
    case key::kLeft:
      if (StepX > -32) --StepX;
      break;
    case key::kRight:
      if (StepX < 32) ++StepX;
      break;
    case key::kPageUp:
      if (Inset > 0) --Inset;
      break;
    case key::kPageDown: {
      // The limit comes from the shorter side of the area above the 40 panel rows. At 320x200 that
      // is 160, so m becomes 79, and the last step allowed takes Inset from 79 to 80.
      int16_t m = int16_t(w < h - 40 ? w : h - 40);
      m = int16_t(m / 2 - 1);
      if (Inset <= m) ++Inset;
      break;
    }
    case key::kHome:
      StepX = StepY = 0;
      ScrollX = ScrollY = 0;
      LastTick = BiosTicks();
      break;
    case key::kEnd:
      StepX = StepY = 0;
      LastTick = BiosTicks();
      break;
    default:
      return false;
  }
  return true;
}

// Display modes: the presets on F1..F10, the smallest and biggest, a random planar one.
bool ModeCommand(uint8_t code) {
  switch (code) {
    case key::kF1:
    case key::kF2:
    case key::kF3:
    case key::kF4:
    case key::kF5:
    case key::kF6:
    case key::kF7:
    case key::kF8:
    case key::kF9:
    case key::kF10:
      // The presets are in key order, so the distance from F1 is the index. SelectPreset has
      // already called ModeChanged, hence the return instead of a break.
      SelectPreset(code - key::kF1);
      return true;
    case '0':
      zfmx2::SetMode(SmallestMode);
      break;
    case '9':
      zfmx2::SetMode(BiggestMode);
      break;
    case 'M': {
      uint16_t m;
      // Draws again until the mode is planar and has at least two pages; the loop ends only
      // because the mode table holds such a mode. Mode numbers start at 1, hence the 1 added.
      do {
        m = uint16_t(1 + platform::Random(VideoState.ModeCount));
      } while (zfmx2::ModePlanar(m) != 1 || zfmx2::ModePageCount(m) < 2);
      zfmx2::SetMode(m);
      break;
    }
    default:
      return false;
  }
  ModeChanged();
  return true;
}

// The level's blocks and maps: the actual block, pixel and map bit flips, the block designs.
bool LevelCommand(uint8_t code, bool shift) {
  switch (code) {
    case '+':
      if (MousePresent) {
        // The block number is a byte and wraps: 255 plus 1 gives 0, and 250 plus 16 gives 10.
        ActualBlock = uint8_t(ActualBlock + (shift ? 16 : 1));
        ShowActualBlock(ActualBlock);
      }
      break;
    case '-':
      if (MousePresent) {
        ActualBlock = uint8_t(ActualBlock - (shift ? 16 : 1));
        ShowActualBlock(ActualBlock);
      }
      break;
    case '1': {
      uint8_t* blocks = platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0));
      // Swaps colours 254 and 255 in blocks 0 to 254, so a second press restores them. Block 255
      // is left out and stays transparent.
      for (int i = 0; i < 255 * 256; ++i) {
        if (blocks[i] == 254)
          blocks[i] = 255;
        else if (blocks[i] == 255)
          blocks[i] = 254;
      }
      ShowActualBlock(ActualBlock);  // the panel's copy of the block changed with the rest
      break;
    }
    case '2': {
      uint8_t* maps = MapBytes();
      // These 8192 bytes are the map area of the second plane. Flipping bit 7 trades each block
      // number with the one 128 away, so a second press brings the old map back.
      for (int i = 8192; i < 16384; ++i) maps[i] ^= 0x80;
      break;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MakeBlockDesign(uint8_t(code - 'A'));
      // The doubling reads the plain 16x16 layout, so it must follow a freshly made design and run
      // once for each.
      if (shift) MakeDoubledLayout();
      ShowActualBlock(ActualBlock);
      break;
    default:
      return false;
  }
  return true;
}

// The sprites: on or off, spin, size, shape, routine, engine and their flags.
bool SpriteCommand(uint8_t code, bool shift) {
  switch (code) {
    case key::kBackspace:
      Toggle(SpritesOn);
      break;
    case ',':
      SpinSpeed = int16_t(SpinSpeed - (shift ? 8 : 1));
      break;
    case '.':
      SpinSpeed = int16_t(SpinSpeed + (shift ? 8 : 1));
      break;
    case 'E':
      SpriteFlags ^= torvel09::kBlockSprite;
      break;
    case 'F':
      Toggle(FixSprite);
      break;
    case 'G':
      // Without Shift the size drops to a multiple of 256: 600 - 256 = 344 becomes 256. The 16-bit
      // value wraps below zero, so 0 goes to 65280.
      SpriteSize = shift ? uint16_t(SpriteSize - 8) : uint16_t((SpriteSize - 256) & 0xFF00);
      break;
    case 'H':
      // Here 384 + 256 = 640 becomes 512, so a plain step also removes what the fine steps of 8
      // had added.
      SpriteSize = shift ? uint16_t(SpriteSize + 8) : uint16_t((SpriteSize + 256) & 0xFF00);
      break;
    case 'I':
      CentreShape = uint8_t((CentreShape + 1) % 6);
      break;
    case 'N':
      SpriteRoutine = uint8_t((SpriteRoutine + 1) % 2);
      SetBanner(std::string(SpriteRoutine == 0 ? "old" : "new") + " sprite routine", 30);
      break;
    case 'S':
      torvel09::SpriteOptions = uint8_t(torvel09::SpriteOptions + 1);
      if (torvel09::SpriteOptions > 1) torvel09::SpriteOptions = 0;
      SetBanner("Engine #" + std::to_string(torvel09::SpriteOptions + 1), 30);
      break;
    case 'W': {
      // This flips a flag in the record of shape 0, not in SpriteFlags as the mirror keys do.
      const platform::FarPtr flags = torvel09::ShapeTable.Get() + 6;
      platform::Poke8(flags, uint8_t(platform::Peek8(flags) ^ torvel09::kQuarterTurn));
      break;
    }
    case 'X':
      SpriteFlags ^= torvel09::kMirrorX;
      break;
    case 'Y':
      SpriteFlags ^= torvel09::kMirrorY;
      break;
    case 'Z':
      SpriteFlags ^= torvel09::kUseTable;
      break;
    default:
      return false;
  }
  return true;
}

// The rest: plane choice, renderer and screen switches, help, the demonstration, quitting.
bool OtherCommand(uint8_t code) {
  switch (code) {
    case key::kEscape:
      QuitRequested = true;
      break;
    case '*':
      PlaneSelect = uint8_t((PlaneSelect + 1 + 5) % 5);
      break;
    case '/':
      // Adding 5 keeps the dividend from going negative: from 0 the step back gives 4 % 5 = 4, not
      // -1.
      PlaneSelect = uint8_t((PlaneSelect - 1 + 5) % 5);
      break;
    case 'L':
      Toggle(PlaneRenderer);
      break;
    case 'O':
      Toggle(StatusOn);
      if (!StatusOn) SetupScreen();
      break;
    case 'P':
      Toggle(torvel09::DitherByPage);
      break;
    case 'Q':
      // From the starting value 250 this gives 255, and the next press gives 250 again.
      torvel09::ShadeThreshold ^= 5;
      break;
    case 'R':
      Toggle(ReverseCursor);
      break;
    case 'V':
      Toggle(RetraceWait);
      break;
    case '^':
      ShowHelp();
      break;
    case key::kSharpS:
      zfbios::KeyCommands.Assign("F,,HHHHHHHHHH");
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

// KeyCode is read only after AdjustKey, which may have exchanged or cleared it.
void RunCommand() {
  zfbios::InputStateRec& in = zfbios::InputState;
  AdjustKey(in);
  const uint8_t code = in.KeyCode;
  const bool shift = in.Shift != 0;
  // The groups' keys are apart: at most one of them acts.
  if (ViewCommand(code) || ModeCommand(code) || LevelCommand(code, shift) || SpriteCommand(code, shift))
    return;
  OtherCommand(code);
}

void MouseEdit() {
  const uint16_t mx = zfbios::MouseX, my = zfbios::MouseY;
  const bool left = zfbios::MouseLeft != 0, right = zfbios::MouseRight != 0;
  const int16_t h = int16_t(VideoState.ScreenHeight);
  const ViewRect v = ViewRectangle();

  // 1. Click code.
  ClickCode = 0;
  // 1 is a new left click and 2 a held one, -1 and -2 are the same for the right button, and
  // -32768 means both together. The earlier button state must be compared before it is replaced
  // below.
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
    // Moving by hand also stops the automatic scroll. Both buttons together jump to the origin.
    StepX = StepY = 0;
    if (left && right) {
      ScrollX = ScrollY = 0;
    } else {
      // The left button moves by 16 and the right by 64. Held buttons still count here, so the
      // move repeats.
      const int16_t s = (ClickCode == 1 || ClickCode == 2) ? 16 : 64;
      switch (cx) {
        case 0:
          ScrollY = int16_t(ScrollY - s);
          break;
        case 1:
          ScrollY = int16_t(ScrollY + s);
          break;
        case 2:
          ScrollX = int16_t(ScrollX - s);
          break;
        default:
          ScrollX = int16_t(ScrollX + s);
          break;
      }
    }
    // The click is used up, so no later step acts on it as well.
    ClickCode = 0;
  }

  // 4. Status line.
  if (ClickCode != 0 && cx < 17 && cy == 0 && cx != 8) {
    StepX = StepY = 0;
    // Left is tested first, so both buttons together move by +16.
    const int16_t s = left ? 16 : right ? -17 : 0;
    if (cx < 8)
      ScrollX = int16_t(ScrollX + s);
    else
      ScrollY = int16_t(ScrollY + s);
  }

  // 5.
  if (ScrollX < 0) ScrollX = 0;
  // Both positions are now zero or more, which the unsigned plane offsets in step 8 rely on.
  if (ScrollY < 0) ScrollY = 0;

  // 6. A held button repeats the scroll moves only.
  if (ClickCode == 2 || ClickCode == -2) ClickCode = 0;

  // 7. Actual block.
  if (ClickCode != 0 && cx < 3 && cy > 1) {
    // A right click adds uint8_t(-1) = 255, which steps back by one: 5 + 255 wraps to 4. For both
    // buttons the low byte of -32768 is 0, so the block stays.
    ActualBlock = uint8_t(ActualBlock + uint8_t(ClickCode));
    ShowActualBlock(ActualBlock);
    ClickCode = 0;
  }

  // 8. Level.
  if (ClickCode != 0 && v.x1 <= int16_t(mx) && int16_t(mx) <= v.x2 && v.y1 <= int16_t(my) &&
      int16_t(my) <= v.y2) {
    const uint8_t f = platform::Peek8(platform::BiosData(platform::bda::kKbdFlags1)) & 0x0F;
    // The low four bits are right Shift, left Shift, Ctrl and Alt. Either or both Shifts choose
    // plane 1, Ctrl alone 2 and Alt alone 3; no key or another mixture means plane 0.
    const int k = (f >= 1 && f <= 3) ? 1 : f == 4 ? 2 : f == 8 ? 3 : 0;
    // Each plane scrolls by its own fraction, so the click needs that plane's offset: with factor
    // 1/2, a ScrollX of 300 gives 150.
    const uint16_t px = uint16_t(platform::TruncMul(torvel09::ScrollFactor[k], ScrollX));
    const uint16_t py = uint16_t(platform::TruncMul(torvel09::ScrollFactor[k], ScrollY));
    const uint16_t mw = uint16_t(16 * torvel09::MapWidth[k]), mh = uint16_t(16 * torvel09::MapHeight[k]);
    if (mw == 0 || mh == 0) return;  // a plane without a map has no cell to edit
    // The map repeats, so the pixel position wraps at its width before it becomes a cell. In a map
    // 80 cells wide, pixel 1300 wraps at 1280 to 20, which is column 1.
    const uint16_t col = uint16_t(uint16_t(uint16_t(mx - v.x1) + px) % mw) / 16;
    const uint16_t row = uint16_t(uint16_t(uint16_t(my - v.y1) + py) % mh) / 16;
    // Maps are stored column by column, so one step to the right skips a whole map height.
    const uint16_t i = uint16_t(torvel09::MapOffset[k] + col * torvel09::MapHeight[k] + row);
    uint8_t* maps = MapBytes();
    if (right && maps[i] != 0) {
      ActualBlock = maps[i];
      ShowActualBlock(ActualBlock);
    }
    // Clicking a cell that already holds the actual block empties it. With both buttons down, a
    // filled cell has just been picked up above, so it is emptied here.
    if (left) maps[i] = maps[i] == ActualBlock ? 0 : ActualBlock;
  }
}

}  // namespace q7
