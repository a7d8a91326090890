// The program's state and its frame loop: one complete frame on a hidden page per pass.
#include <cstdio>
#include <string>

#include "content.h"
#include "q7.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

using zfmx2::VideoState;

int16_t ScrollX, ScrollY;
int16_t StepX, StepY;
int16_t Inset;
uint8_t PlaneSelect;
uint8_t PlaneRenderer;
uint8_t SpriteRoutine;
bool SpritesOn;
uint8_t CentreShape;
uint16_t SpriteSize;
int16_t SpinSpeed;
uint8_t SpriteFlags;
bool FixSprite;
bool StatusOn;
bool ReverseCursor;
bool RetraceWait;
std::string Banner;
int32_t BannerTicks;
uint32_t LastTick;
uint8_t ActualBlock;
bool MousePresent;
bool PrevLeft, PrevRight;
uint16_t PointerScale;
uint16_t SpriteX, SpriteY;
uint8_t StarPhase;
bool QuitRequested;
int16_t ClickCode;

void (*FrameHook)() = nullptr;
bool HostQuit = false;
void (*EndHook)() = nullptr;
bool SeedFixed = false;
uint32_t FixedSeed = 0;

// Program calls this first. FrameHook, EndHook, SeedFixed and FixedSeed are left alone, so what
// the host set before the start survives, but HostQuit is cleared.
void ResetState() {
  ScrollX = ScrollY = 0;
  StepX = 4;
  StepY = 1;
  Inset = 0;
  PlaneSelect = 4;
  PlaneRenderer = 0;
  SpriteRoutine = 1;
  SpritesOn = true;
  CentreShape = 0;
  SpriteSize = 512;
  SpinSpeed = 2;
  SpriteFlags = 0;
  FixSprite = false;
  StatusOn = true;
  ReverseCursor = false;
  RetraceWait = true;
  Banner.clear();
  BannerTicks = 0;
  LastTick = 0;
  ActualBlock = 15;
  MousePresent = false;
  PrevLeft = PrevRight = false;
  PointerScale = 256;
  SpriteX = SpriteY = 0;
  StarPhase = 0;
  QuitRequested = false;
  ClickCode = 0;
  SmallestMode = BiggestMode = 13;
  for (bool& s : PointerSaved) s = false;
  HostQuit = false;
}

// The corners are inclusive, and the bottom 40 rows stay free for the status line and panel:
// 320x200 with Inset 0 gives 0,0 to 319,159.
ViewRect ViewRectangle() {
  const int16_t w = int16_t(VideoState.ScreenWidth), h = int16_t(VideoState.ScreenHeight);
  return {Inset, Inset, int16_t(w - Inset - 1), int16_t(h - 41 - Inset)};
}

uint32_t BiosTicks() { return platform::Peek32(platform::BiosData(platform::bda::kTicks)); }

void DrawSprite(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                uint8_t table) {
  if (SpriteRoutine == 0)
    torvel09::DrawSpriteOld(x, y, shape, size, angle, flags, table);
  else
    torvel09::DrawSpriteNew(x, y, shape, size, angle, flags, table);
}

// An int16_t fits in six columns, so the text is always 17 characters and each drawing covers the
// one before. The separator shows whether the retrace wait is on.
std::string StatusText() {
  char buf[64];
  const char sep = RetraceWait ? char(179) : '|';
  std::snprintf(buf, sizeof buf, "x:%6d%cy:%6d", int(ScrollX), sep, int(ScrollY));
  return buf;
}

void PrepareMainLoop() {
  ScrollX = ScrollY = 0;
  StepX = 4;
  StepY = 1;
  Inset = 0;
  QuitRequested = false;
  // Without this, the first frame would count all ticks since LastTick was 0 as elapsed, and a
  // 54-tick banner could vanish after one frame.
  LastTick = BiosTicks();
  // Bit 1 of the tick counter's second byte, which flips every 512 ticks. TwinkleStars compares
  // later readings with this one.
  StarPhase = platform::Peek8(platform::BiosData(0x6D)) & 2;
}

namespace {

void DrawBanner(int32_t elapsed) {
  // A character cell is 1/40 of the width by 1/25 of the height, but at least 8x8: 640x480 gives
  // 16x19.
  const uint16_t w0 = VideoState.ScreenWidth / 40, h0 = VideoState.ScreenHeight / 25;
  const uint16_t w = w0 < 8 ? 8 : w0, h = h0 < 8 ? 8 : h0;
  const uint16_t boxW = uint16_t(w * Banner.size());
  zfmx2::DrawText(21, 21, boxW, h, 1, FontData(), 0, 7, Banner);
  zfmx2::DrawText(20, 20, boxW, h, 1, FontData(), 15, 7, Banner);
  BannerTicks -= elapsed;
  // The banner is still shown at exactly 0, so 54 ticks run out on the 55th.
  if (BannerTicks < 0) {
    Banner.clear();
    // A pointer resting on the banner saved banner pixels; put them back before the margin is
    // repainted, or the next frame would restore them over it.
    RemovePointer();
    DrawViewFrame(Inset);
  }
}

void DrawPointer(uint16_t page) {
  const int16_t mx = int16_t(zfbios::MouseX), my = int16_t(zfbios::MouseY);
  PointerSaved[page] = true;
  // The background must be saved before the sprite is drawn, or the pointer itself would be
  // restored later. A PointerScale of 256 saves 17 rows.
  SavePointerArea(page, mx, my, int16_t(mx + 15), int16_t(my + PointerScale / 16));
  // The pointer may leave the view and lie on the panel, so it is clipped to the whole screen.
  // RunFrame sets the view clip again in the next frame.
  torvel09::SpriteClip = {0, 0, uint16_t(VideoState.ScreenWidth - 1), uint16_t(VideoState.ScreenHeight - 1)};
  const uint8_t options = torvel09::SpriteOptions;
  const uint16_t scale = torvel09::VerticalScale;
  torvel09::SpriteOptions = 0;
  torvel09::VerticalScale = PointerScale;
  DrawSprite(mx, my, kPointerShape, 256, 0, 0, 0);
  VideoState.WritePlane = VideoState.ReadPlane = zfmx2::kNoPlane;
  torvel09::SpriteOptions = options;
  torvel09::VerticalScale = scale;
}

void TwinkleStars() {
  uint8_t* sheet = platform::MemAt(platform::FarPtr(torvel09::ImageBanks[0], 0));
  for (int i = 0; i < 10; ++i) {
    // Clearing bits 6 and 7 keeps the low byte of the offset within 0..63: 0x17FF becomes 0x173F.
    const uint16_t o = platform::Random(6144) & 0xFF3F;
    if (sheet[o] == 14) continue;
    // For 512 ticks the chosen pixels get random values from 0 to 7, for the next 512 they get
    // 255, so the stars come and go in turn.
    if ((platform::Peek8(platform::BiosData(0x6D)) & 2) == StarPhase)
      sheet[o] = uint8_t(platform::Random(8));
    else
      sheet[o] = 255;
  }
}

}  // namespace

// Drawing runs from back to front, and input is read only after the page is shown, so a command
// takes effect in the next frame.
void RunFrame() {
  // 1. Time.
  platform::SafePoint();
  const uint32_t t = BiosTicks();
  const int32_t elapsed = int32_t(t - LastTick);
  LastTick = t;
  const uint16_t w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;

  // 2. Page.
  uint16_t page = uint16_t(VideoState.VisiblePage + 1);
  if (page >= VideoState.PageCount) page = 0;
  zfmx2::SetActivePage(page);

  // 3. Pointer background.
  if (page < kMaxPointerPages && PointerSaved[page]) RestorePointerArea(page);

  // 4. Planes.
  const ViewRect v = ViewRectangle();
  const uint16_t x1 = uint16_t(v.x1), y1 = uint16_t(v.y1), x2 = uint16_t(v.x2), y2 = uint16_t(v.y2);
  const uint16_t sx = uint16_t(ScrollX), sy = uint16_t(ScrollY);
  if (PlaneSelect == 4) {
    if (PlaneRenderer == 0)
      torvel09::DrawLevelOld(x1, y1, x2, y2, sx, sy, 1, 1);
    else
      torvel09::DrawLevelNew(x1, y1, x2, y2, sx, sy, 1, 1);
  } else {
    if (PlaneRenderer == 0)
      torvel09::DrawPlaneOld(x1, y1, x2, y2, sx, sy, 1, PlaneSelect);
    else
      torvel09::DrawPlaneNew(x1, y1, x2, y2, sx, sy, 1, PlaneSelect);
  }

  // 5. Clip.
  torvel09::SpriteClip = {x1, y1, x2, y2};
  zfmx2::SetClipWindow(v.x1, v.y1, v.x2, v.y2);

  // 6. Middle sprite position.
  if (FixSprite) {
    SpriteX = w / 2;
  } else {
    // A triangle wave with a period of 128 ticks: t = 63 gives 126, 64 gives 127 and 127 gives 1.
    // SpriteX swings from w/2 - 64 to w/2 + 63.
    uint16_t tri = uint16_t((2 * (t % 256)) % 256);
    if (tri >= 128) tri = uint16_t(255 - tri);
    SpriteX = uint16_t(tri + w / 2 - 64);
  }
  SpriteY = uint16_t(uint16_t(y1 + y2) / 2);

  // 7. Vertical scale: sprites keep their proportions on a 4:3 display.
  const int32_t scale = int32_t(h) * 1024 / (3 * int32_t(w));
  torvel09::VerticalScale = uint16_t(scale);
  PointerScale = scale >= 256 ? uint16_t(scale) : 256;

  // 8. Spin limit.
  if (SpinSpeed < -8) SpinSpeed = -8;
  // At 9 the shift below would be 8, and the angle's low byte would always be 0.
  if (SpinSpeed > 8) SpinSpeed = 8;

  // 9. Sprites.
  if (SpritesOn) {
    // Each step of speed doubles the rate and the sign sets the direction: at tick 5, speed 3
    // gives 20 and speed -3 gives 236 after the cut to a byte.
    uint16_t a = uint16_t(t % 256);
    if (SpinSpeed < 0)
      a = uint16_t(-uint16_t(a << (-SpinSpeed - 1)));
    else if (SpinSpeed == 0)
      a = 0;
    else
      a = uint16_t(a << (SpinSpeed - 1));
    DrawSprite(int16_t(SpriteX), int16_t(SpriteY), CentreShape, SpriteSize, uint8_t(a), SpriteFlags, 0);

    // The corner angle repeats every 64 ticks. Diagonally opposite sprites turn the same way,
    // neighbours against each other.
    const uint8_t c = uint8_t(4 * (t % 256));
    const uint8_t options = torvel09::SpriteOptions;
    torvel09::SpriteOptions = 0;
    DrawSprite(int16_t(v.x1 + 20), int16_t(v.y1 + 20), 1, 256, uint8_t(-c), SpriteFlags, 0);
    DrawSprite(int16_t(v.x2 - 20), int16_t(v.y1 + 20), 2, 256, c, SpriteFlags, 0);
    DrawSprite(int16_t(v.x1 + 20), int16_t(v.y2 - 20), 3, 256, c, SpriteFlags, 0);
    DrawSprite(int16_t(v.x2 - 20), int16_t(v.y2 - 20), 4, 256, uint8_t(-c), SpriteFlags, 0);
    torvel09::SpriteOptions = options;

    const int16_t cx = int16_t(SpriteX), cy = int16_t(SpriteY);
    zfmx2::FillRect(int16_t(cx - 3), cy, int16_t(cx + 3), cy, 10);
    zfmx2::FillRect(cx, int16_t(cy - 3), cx, int16_t(cy + 3), 10);
  }

  // 10. Clip reset: the driver limits it to the screen.
  zfmx2::SetClipWindow(0, 0, 32767, 32767);

  // 11. Banner.
  if (!Banner.empty()) DrawBanner(elapsed);

  // 12. Status line.
  if (StatusOn) {
    const std::string s = StatusText();
    zfmx2::DrawText(1, int16_t(h - 39), uint16_t(8 * s.size()), 8, 3, FontData(), 0, 7, s);
  }

  // 13. Mouse.
  if (MousePresent) {
    MouseEdit();
    DrawPointer(page);
  }

  // 14. Show.
  zfmx2::ShowPage(page);
  // The new start address takes effect at the retrace, so waiting keeps the next pass from drawing
  // on a page that is still being displayed.
  if (RetraceWait) zfmx2::WaitRetrace();

  // 15. Stars.
  TwinkleStars();

  // 16. Input.
  zfbios::ReadInput();
  RunCommand();

  // 17. Repair what a changed inset leaves behind.
  const uint8_t key = zfbios::InputState.KeyCode;
  if (key == zfbios::keycode::kPageUp || key == zfbios::keycode::kPageDown) {
    RemovePointer();
    DrawViewFrame(Inset);
  }

  // 18. Scroll: a position past 32767 wraps negative and is reflected back.
  ScrollX = int16_t(ScrollX + StepX);
  if (ScrollX < 0) {
    StepX = int16_t(-StepX);
    ScrollX = int16_t(ScrollX + StepX);
  }
  ScrollY = int16_t(ScrollY + StepY);
  if (ScrollY < 0) {
    StepY = int16_t(-StepY);
    ScrollY = int16_t(ScrollY + StepY);
  }
}

void RunMainLoop() {
  PrepareMainLoop();
  // Both flags are tested between frames, so a frame is always completed and its hook called
  // before the loop ends.
  while (!QuitRequested && !HostQuit) {
    RunFrame();
    if (FrameHook) FrameHook();
  }
}

void IdleWait() {
  platform::Host().WaitUntilMicros(platform::NowMicros() + 1000);
  platform::SafePoint();
}

}  // namespace q7
