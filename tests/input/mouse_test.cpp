// The unit's mouse position, buttons and wheel, fed by the emulated driver.
#include "host/core/input_mouse.h"
#include "host/sdl/sdl_input.h"
#include "input_fixture.h"
#include "modexkit/platform/interrupts.h"
#include "platform/pc/mouse.h"

namespace host = modexkit::host;

namespace {

namespace mouse = platform::mouse;
using namespace zfbios;

// Checks how driver events become a position, button flags and a wheel value in the unit's global
// variables. Motion is added to accumulators held within a range, and the reported position is the
// accumulator divided by its divisor. Many tests call MouseHandler directly through Event, which
// needs no driver. The others call MouseInit first and then feed host motion, window events or
// script commands to the emulated driver, whose events reach the unit at the next safe point.
class MouseTest : public InputTest {
 protected:
  // One driver event straight into the unit's handler.
  static void Event(uint16_t cond, uint8_t buttons, int16_t si, int16_t di, int8_t wheel = 0) {
    platform::Regs r;
    r.ax = cond;
    // The wheel step travels in the high byte of BX as two's complement, above the buttons: -1
    // with button 1 gives FF01h.
    r.bx = uint16_t(buttons | (uint8_t(wheel) << 8));
    r.si = uint16_t(si);
    r.di = uint16_t(di);
    MouseHandler(r);
  }
};

TEST_F(MouseTest, InitFindsTheDriverAndItsWheel) {
  // The position is already the middle of a 320 by 200 picture before any driver has been looked
  // for.
  EXPECT_EQ(MouseX, 160);
  EXPECT_EQ(MouseY, 100);
  EXPECT_TRUE(MouseInit());
  EXPECT_EQ(MouseFound, 1);
  EXPECT_EQ(MouseWheel, 1);
  EXPECT_EQ(mouse::EventHandler(), platform::EntryPoint(MouseHandler));
  EXPECT_EQ(mouse::EventMask(), 0xFF);
}

TEST_F(MouseTest, NoDriverNoMouse) {
  mouse::SetDriverPresent(false);
  EXPECT_FALSE(MouseInit());
  EXPECT_EQ(MouseFound, 0);
  // The range is worked out even without a driver; only the motion sent afterwards has no effect.
  SetMouseRange(0, 0, 639, 479);
  EXPECT_EQ(MouseMaxX, 639);
  mouse::HostMotion(5, 5);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 160);
}

TEST_F(MouseTest, RangesFromCallerUnitsAndDivisors) {
  MouseAccX = 400;
  SetMouseRange(0, 0, 319, 199);
  EXPECT_EQ(MouseMinX, 0);
  EXPECT_EQ(MouseMaxX, 319);
  EXPECT_EQ(MouseMaxY, 199);
  // 400 lies above the new maximum, so the accumulator goes to the middle, (0 + 319) / 2 = 159,
  // and not to the nearest edge.
  EXPECT_EQ(MouseAccX, 159);
  EXPECT_EQ(MouseAccY, 100) << "inside the range: untouched";

  SetMouseRange(10, 10, 5, 5);
  EXPECT_EQ(MouseMinX, 10);
  EXPECT_EQ(MouseMaxX, 10);
  EXPECT_EQ(MouseMinY, 10);
  EXPECT_EQ(MouseMaxY, 10);

  // Divisors must be set before SetMouseRange, which reads them. A zero divisor is replaced by 1,
  // since positions are divided by it.
  MouseDivX = 2;
  MouseDivY = 0;
  SetMouseRange(0, 0, 319, 199);
  EXPECT_EQ(MouseDivY, 1);
  // The last unit gets its full share of mickeys: 319 * 2 + 1 = 639.
  EXPECT_EQ(MouseMaxX, 639);
  MouseAccX = 0;
  // With divisor 2, accumulator values 639 and 638 both give 319, and 637 gives 318, so two single
  // steps back are needed before the position moves.
  Event(1, 0, 639, 0);
  EXPECT_EQ(MouseX, 319);
  Event(1, 0, -1, 0);
  EXPECT_EQ(MouseX, 319);
  Event(1, 0, -1, 0);
  EXPECT_EQ(MouseX, 318);
  Event(1, 0, 1000, 0);
  EXPECT_EQ(MouseAccX, 639) << "clamped to the maximum";
}

TEST_F(MouseTest, EventsClampAccumulateAndReport) {
  SetMouseRange(0, 0, 319, 199);
  MouseAccX = 2;
  // 2 - 5 = -3 is held at the minimum 0, and the position follows the clamped value.
  Event(1, 0, -5, 0);
  EXPECT_EQ(MouseAccX, 0);
  EXPECT_EQ(MouseX, 0);
  EXPECT_EQ(MouseChanged, 1);

  MouseAccZ = 255;
  // At 255 another step up is held, not wrapped to 0. The excess is forgotten, so the next step
  // down gives 254 at once.
  Event(0x80, 0, 0, 0, 1);
  EXPECT_EQ(MouseAccZ, 255);
  EXPECT_EQ(MouseWheelSeen, 1);
  Event(0x80, 0, 0, 0, -1);
  EXPECT_EQ(MouseAccZ, 254);
  EXPECT_EQ(MouseZ, 254);

  Event(0x02, 1, 0, 0);
  EXPECT_EQ(MouseLeft, 1);
  EXPECT_EQ(MouseAnyButton, 1);
  // One call can carry several conditions: here left released and right pressed, with only button
  // bit 2 left on.
  Event(0x04 | 0x08, 2, 0, 0);
  EXPECT_EQ(MouseLeft, 0);
  EXPECT_EQ(MouseRight, 1);
  // The condition bits of all calls so far pile up here; a later event does not replace the
  // earlier ones.
  EXPECT_EQ(MouseEvents, 0x80 | 0x01 | 0x02 | 0x04 | 0x08);

  // Condition bits above 255 are not an event of this handler.
  MouseChanged = 0;
  // Button 4 and motion 50 come along so that an event taken only in part would show in the checks
  // below.
  Event(0x100, 4, 50, 50);
  EXPECT_EQ(MouseChanged, 0);
  EXPECT_EQ(MouseMiddle, 0);
  EXPECT_EQ(MouseAccX, 0);
}

// Ranges in the caller's units times the divisor, negative ones included; an accumulator
// outside the new range goes to the middle, halved toward zero.
TEST_F(MouseTest, RangesOfEverySignAndDivisorAndTheirMiddles) {
  const struct {
    int16_t x1, x2;
    uint16_t div;
    int16_t min, max, middle;
  } cases[] = {
      {0, 319, 1, 0, 319, 159},    {0, 319, 2, 0, 639, 319},
      {0, 0, 1, 0, 0, 0},          {0, 0, 8, 0, 7, 3},
      {-10, 10, 1, -10, 10, 0},    {-10, 1, 4, -40, 7, -16},  // -33 / 2: -16, not -17
      {-3, -1, 3, -9, -1, -5},     {-1, -1, 1, -1, -1, -1},
      {-1, -1, 2, -2, -1, -1},     {-5, -2, 3, -15, -4, -9},  // -19 / 2: -9, not -10
      {100, 50, 2, 200, 201, 200},                            // X2 below X1: the range is X1 alone
  };
  for (const auto& c : cases) {
    ResetInputUnit();
    MouseDivX = c.div;
    MouseAccX = 30000;  // outside every range
    SetMouseRange(c.x1, 0, c.x2, 0);
    EXPECT_EQ(MouseMinX, c.min) << c.x1 << ".." << c.x2 << " / " << c.div;
    EXPECT_EQ(MouseMaxX, c.max) << c.x1 << ".." << c.x2 << " / " << c.div;
    EXPECT_EQ(MouseAccX, c.middle) << c.x1 << ".." << c.x2 << " / " << c.div;
  }
}

// One mickey at a time: the position moves by one unit each `div` mickeys, divided toward zero
// on both sides of 0, and a mickey past a limit is lost.
TEST_F(MouseTest, SingleMickeysStepThePositionByTheDivisor) {
  for (uint16_t div : {1, 2, 3, 8}) {
    ResetInputUnit();
    MouseDivX = div;
    // Set before the range, so that SetMouseRange finds it inside and leaves it at 0. From outside
    // it would go to the middle, which for divisor 3 is (-6 + 8) / 2 = 1, and the count below
    // would start wrong.
    MouseAccX = 0;
    SetMouseRange(-2, 0, 2, 0);
    const int32_t lo = -2 * div, hi = 3 * div - 1;
    ASSERT_EQ(MouseMinX, lo);
    ASSERT_EQ(MouseMaxX, hi);
    // The loop goes one mickey past the maximum, to see that one held.
    for (int32_t acc = 1; acc <= hi + 1; ++acc) {
      Event(1, 0, 1, 0);
      const int32_t expected = acc > hi ? hi : acc;
      ASSERT_EQ(MouseAccX, expected) << div;
      EXPECT_EQ(MouseX, uint16_t(expected / int32_t(div))) << div << " at " << expected;
    }
    MouseAccX = 0;
    for (int32_t acc = -1; acc >= lo - 1; --acc) {
      Event(1, 0, -1, 0);
      const int32_t expected = acc < lo ? lo : acc;
      ASSERT_EQ(MouseAccX, expected) << div;
      const int32_t units = -(-expected / int32_t(div));  // toward zero: -1 of 3 is 0, not -1
      // MouseX is compared as an unsigned word, so position -1 is FFFFh. With divisor 3 position 0
      // covers mickeys -2 to 2, and -3 is the first to give -1.
      EXPECT_EQ(MouseX, uint16_t(units)) << div << " at " << expected;
    }
  }
  // The wheel the same way, between 0 and 255 with its own divisor.
  MouseDivZ = 4;
  // 3 + 1 = 4 gives 4 / 4 = 1, and one step back gives 3 / 4 = 0.
  MouseAccZ = 3;
  Event(0x80, 0, 0, 0, 1);
  EXPECT_EQ(MouseZ, 1);
  Event(0x80, 0, 0, 0, -1);
  EXPECT_EQ(MouseZ, 0);
  MouseAccZ = 0;
  Event(0x80, 0, 0, 0, -1);
  EXPECT_EQ(MouseAccZ, 0);
}

int hookCalls = 0;
void CountHook() { ++hookCalls; }

TEST_F(MouseTest, UserHookRunsForItsConditionBits) {
  hookCalls = 0;
  MouseUserHook = CountHook;
  // Only the second event below has this bit; the plain motion, 01h, must not call the hook.
  MouseUserMask = 0x02;
  Event(0x01, 0, 1, 1);
  Event(0x02, 1, 0, 0);
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(MouseTest, SwappingTwiceAndRestoringOnceGivesTheDriverItsHandlerBack) {
  platform::Regs r;
  // Function 0Ch of interrupt 33h installs ES:DX as event handler with mask CX. It plays a handler
  // that was there before the unit's.
  r.ax = 0x000C;
  r.cx = 0x0006;
  r.es = 0x2345;
  r.dx = 0x0010;
  platform::Intr(0x33, r);
  const platform::FarPtr other = platform::EntryPoint([](platform::Regs&) {});
  SwapMouseHandler(platform::EntryPoint(MouseHandler), 0x7F);
  // The second swap must not overwrite what the first one saved, or the restore would bring back
  // MouseHandler.
  SwapMouseHandler(other, 0x1F);
  EXPECT_EQ(mouse::EventHandler(), other);
  SwapMouseHandler(platform::kNil, 0x1F);  // nil means restore
  EXPECT_EQ(mouse::EventHandler(), platform::FarPtr(0x2345, 0x0010));
  // The mask comes back from the saved state as well; the 1Fh passed with nil is not used.
  EXPECT_EQ(mouse::EventMask(), 0x0006);
  SwapMouseHandler(platform::kNil, 0);
  EXPECT_EQ(mouse::EventHandler(), platform::FarPtr(0x2345, 0x0010));
}

TEST_F(MouseTest, ExitHookRestoresTheDriversHandler) {
  zfbios::InputInit();
  MouseInit();
  platform::RunExitChain(0);
  EXPECT_TRUE(mouse::EventHandler().IsNil());
  EXPECT_EQ(mouse::EventMask(), 0);
}

TEST_F(MouseTest, HostMotionButtonsAndWheelReachTheUnitThroughTheDriver) {
  MouseInit();
  SetMouseRange(0, 0, 319, 199);
  mouse::HostMotion(10, -20);
  mouse::HostButtons(1);
  // The wheel starts at 128, so three steps give 131.
  mouse::HostWheel(3);
  EXPECT_EQ(MouseX, 160) << "nothing before a safe point";
  platform::SafePoint();
  EXPECT_EQ(MouseX, 170);
  EXPECT_EQ(MouseY, 80);
  EXPECT_EQ(MouseLeft, 1);
  EXPECT_EQ(MouseZ, 131);
  EXPECT_EQ(MouseEvents, 0x01 | 0x02 | 0x80);
  // The unit reads the motion counters after each event: nothing is counted twice.
  mouse::HostMotion(1, 1);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 171);
  EXPECT_EQ(MouseY, 81);
}

TEST_F(MouseTest, EventsWaitWhileInterruptsAreDisabled) {
  MouseInit();
  platform::DisableInterrupts();
  // The motion is kept while interrupts are off and arrives whole afterwards: 160 + 5.
  mouse::HostMotion(5, 0);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 160);
  platform::EnableInterrupts();
  platform::SafePoint();
  EXPECT_EQ(MouseX, 165);
}

TEST_F(MouseTest, ProgramPointerFollowsTheHostPointerInTheWindow) {
  MouseInit();
  SetMouseRange(0, 0, 319, 199);
  host::ViewGeometry view;
  view.x = 80;
  view.y = 0;
  view.w = 640;
  view.h = 480;
  view.srcW = 320;
  view.srcH = 200;
  struct Step {
    int wx, wy;
    uint16_t x, y;
  };
  const Step steps[] = {
      {80 + 320, 240, 160, 100},                // the middle
      {80 + 2, 2, 1, 0},         {0, 0, 0, 0},  // left of the picture: held at the edge
      {80 + 639, 479, 319, 199},                // bottom-right corner
      {2000, 2000, 319, 199},    {80 + 100, 100, 50, 41},
  };
  for (const Step& s : steps) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = s.wx;
    e.motion.y = s.wy;
    EXPECT_TRUE(host::HandleSdlInputEvent(e, view));
    platform::SafePoint();
    EXPECT_EQ(MouseX, s.x) << s.wx << "," << s.wy;
    EXPECT_EQ(MouseY, s.y) << s.wx << "," << s.wy;
  }

  // A new mode: the program moves its pointer itself; the next host motion puts it back
  // under the host pointer.
  SetMouseRange(0, 0, 399, 299);
  MouseAccX = 10;
  MouseAccY = 10;
  view.srcW = 400;
  view.srcH = 300;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 80 + 320;
  e.motion.y = 240;
  host::HandleSdlInputEvent(e, view);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 200);
  EXPECT_EQ(MouseY, 150);

  // Buttons and wheel from the window.
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 80 + 320;
  e.button.y = 240;
  host::HandleSdlInputEvent(e, view);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;  // away from the user
  host::HandleSdlInputEvent(e, view);
  platform::SafePoint();
  EXPECT_EQ(MouseRight, 1);
  EXPECT_EQ(MouseZ, 127);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 80 + 320;
  e.button.y = 240;
  host::HandleSdlInputEvent(e, view);
  platform::SafePoint();
  EXPECT_EQ(MouseRight, 0);
}

TEST_F(MouseTest, ScriptMousePlacesThePointerAndHoldsButtons) {
  MouseInit();
  SetMouseRange(0, 0, 319, 199);
  MouseAccX = 300;  // wherever the program had it
  // The script gives a place, not a movement, so 17, 33 must come out although the accumulator
  // stood at 300.
  host::SendScriptMouse(17, 33, host::MouseButtons::Both, 320, 200);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 17);
  EXPECT_EQ(MouseY, 33);
  EXPECT_EQ(MouseLeft, 1);
  EXPECT_EQ(MouseRight, 1);
  // Passing None releases both buttons held by the call before, while the pointer moves in the
  // same step.
  host::SendScriptMouse(18, 33, host::MouseButtons::None, 320, 200);
  platform::SafePoint();
  EXPECT_EQ(MouseX, 18);
  EXPECT_EQ(MouseAnyButton, 0);
}

// Functions 0005h and 0006h count every change of a button between looks, held buttons that
// move included, and keep the driver's cursor at the newest change.
TEST_F(MouseTest, DriverCountsPressesAndReleasesPerButton) {
  struct Step {
    bool motion;  // a host motion of (dx, dy) mickeys, else new host buttons
    int dx, dy;
    uint8_t buttons;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint16_t presses[3], releases[3];
  };
  const Case cases[] = {
      {"click", {{false, 0, 0, 1}, {false, 0, 0, 0}}, {1, 0, 0}, {1, 0, 0}},
      {"held while moving", {{false, 0, 0, 1}, {true, 4, 0, 0}, {true, 0, 6, 0}}, {1, 0, 0}, {0, 0, 0}},
      {"right, both, left up, none",
       {{false, 0, 0, 2}, {false, 0, 0, 3}, {false, 0, 0, 2}, {false, 0, 0, 0}},
       {1, 1, 0},
       {1, 1, 0}},
      {"middle twice", {{false, 0, 0, 4}, {false, 0, 0, 0}, {false, 0, 0, 4}}, {0, 0, 2}, {0, 0, 1}},
      {"all three at once", {{false, 0, 0, 7}, {false, 0, 0, 0}}, {1, 1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse::Reset();
    for (const Step& s : c.steps) {
      if (s.motion)
        mouse::HostMotion(s.dx, s.dy);
      else
        mouse::HostButtons(s.buttons);
    }
    platform::SafePoint();
    for (uint16_t b = 0; b < 3; ++b) {
      platform::Regs r;
      r.ax = 0x0005;
      r.bx = b;
      platform::Intr(0x33, r);
      EXPECT_EQ(r.bx, c.presses[b]) << "presses of button " << b;
      r.ax = 0x0006;
      r.bx = b;
      platform::Intr(0x33, r);
      EXPECT_EQ(r.bx, c.releases[b]) << "releases of button " << b;
      r.ax = 0x0005;
      r.bx = b;
      platform::Intr(0x33, r);
      EXPECT_EQ(r.bx, 0) << "the count starts again after a look";
    }
  }

  // Where: the cursor of the virtual 640 x 200 screen, 8 pixels per 16 mickeys vertically.
  mouse::Reset();
  mouse::HostMotion(10, 20);
  mouse::HostButtons(1);
  mouse::HostMotion(6, 0);
  mouse::HostButtons(0);
  platform::SafePoint();
  platform::Regs r;
  r.ax = 0x0005;
  platform::Intr(0x33, r);
  EXPECT_EQ(r.ax & 1, 0) << "up now";
  EXPECT_EQ(r.cx, 330);
  EXPECT_EQ(r.dx, 110);
  r = {};
  r.ax = 0x0006;
  platform::Intr(0x33, r);
  EXPECT_EQ(r.cx, 336);
  EXPECT_EQ(r.dx, 110);
}

}  // namespace
