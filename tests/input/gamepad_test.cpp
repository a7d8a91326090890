// Gamepads as keys: every button and direction presses its key once and releases it once, the
// stick has its dead zone and hysteresis, the browser's standard mapping lands on the same
// controls, and the kit call sets and resets the keys; the keys reach the program as typed ones.
#include <string>
#include <vector>

#include "host/core/gamepad_map.h"
#include "host/core/input_record.h"
#include "input_fixture.h"
#include "modexkit/gamepad.h"

namespace host = modexkit::host;
using modexkit::GamepadControl;
using host::KeyChange;
using host::PadBit;
using host::PadState;
using host::PcKey;

namespace {

using C = GamepadControl;

constexpr PcKey kSpace{0x39}, kEscape{0x01}, kCtrl{0x1D}, kAlt{0x38}, kEnter{0x1C};
constexpr PcKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};

PadState Buttons(uint32_t bits) {
  PadState s;
  s.buttons = bits;
  return s;
}
PadState Stick(int x, int y) {
  PadState s;
  s.leftX = x;
  s.leftY = y;
  return s;
}

// The defaults as the documentation states them, through each way a control is worked.
TEST(GamepadMap, EveryControlPressesItsDefaultKeyOnceAndReleasesItOnce) {
  const struct {
    const char* what;
    PadState active;
    PcKey key;  // invalid: presses nothing by default
  } kCases[] = {
      {"A", Buttons(PadBit(C::A)), kSpace},
      {"B", Buttons(PadBit(C::B)), kEscape},
      {"X", Buttons(PadBit(C::X)), kCtrl},
      {"Y", Buttons(PadBit(C::Y)), kAlt},
      {"Start", Buttons(PadBit(C::Start)), kEnter},
      {"d-pad up", Buttons(PadBit(C::Up)), kUp},
      {"d-pad down", Buttons(PadBit(C::Down)), kDown},
      {"d-pad left", Buttons(PadBit(C::Left)), kLeft},
      {"d-pad right", Buttons(PadBit(C::Right)), kRight},
      {"stick up", Stick(0, -32768), kUp},
      {"stick down", Stick(0, 32767), kDown},
      {"stick left", Stick(-32768, 0), kLeft},
      {"stick right", Stick(32767, 0), kRight},
      {"Back", Buttons(PadBit(C::Back)), {}},
      {"left shoulder", Buttons(PadBit(C::LeftShoulder)), {}},
      {"right shoulder", Buttons(PadBit(C::RightShoulder)), {}},
      {"left stick pressed", Buttons(PadBit(C::LeftStick)), {}},
      {"right stick pressed", Buttons(PadBit(C::RightStick)), {}},
      {"left trigger", [] { PadState s; s.leftTrigger = 32767; return s; }(), {}},
      {"right trigger", [] { PadState s; s.rightTrigger = 32767; return s; }(), {}},
  };
  const host::PadKeys keys = host::DefaultPadKeys();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    host::PadMapper pad;
    const std::vector<KeyChange> none;
    const std::vector<KeyChange> down = c.key.Valid() ? std::vector<KeyChange>{{c.key, true}} : none;
    const std::vector<KeyChange> up = c.key.Valid() ? std::vector<KeyChange>{{c.key, false}} : none;
    EXPECT_EQ(pad.Update(c.active, keys), down) << "press";
    EXPECT_EQ(pad.Update(c.active, keys), none) << "held: no repeat";
    EXPECT_EQ(pad.Update(c.active, keys), none) << "still held";
    EXPECT_EQ(pad.Update(PadState{}, keys), up) << "release";
    EXPECT_EQ(pad.Update(PadState{}, keys), none) << "released once";
  }
}

// Each axis of the stick, and a trigger, walked across the dead zone and back: presses at half
// its way, lets go below a quarter, and between the two keeps what it had.
TEST(GamepadMap, StickAndTriggerPressPastHalfwayAndLetGoInTheDeadZone) {
  host::PadKeys keys = host::DefaultPadKeys();
  keys[size_t(C::RightTrigger)] = kEnter;
  const struct {
    const char* what;
    PcKey key;
    PadState (*at)(int);
  } kAxes[] = {
      {"right", kRight, [](int v) { return Stick(v, 0); }},
      {"left", kLeft, [](int v) { return Stick(-v, 0); }},
      {"down", kDown, [](int v) { return Stick(0, v); }},
      {"up", kUp, [](int v) { return Stick(0, -v); }},
      {"right trigger", kEnter, [](int v) { PadState s; s.rightTrigger = v; return s; }},
  };
  // The value along the axis, and whether the key is held after it.
  const struct {
    int value;
    bool held;
  } kWalk[] = {{0, false},     {8191, false}, {16383, false}, {16384, true}, {32767, true},
               {12000, true},  {8192, true},  {8191, false},  {16000, false}, {20000, true},
               {0, false}};
  for (const auto& a : kAxes) {
    host::PadMapper pad;
    bool held = false;
    for (const auto& w : kWalk) {
      SCOPED_TRACE(std::string(a.what) + " at " + std::to_string(w.value));
      std::vector<KeyChange> want;
      if (w.held != held) want.push_back({a.key, w.held});
      held = w.held;
      EXPECT_EQ(pad.Update(a.at(w.value), keys), want);
    }
  }
}

TEST(GamepadMap, DiagonalsDpadWithStickAndRemapsWhileHeld) {
  host::PadKeys keys = host::DefaultPadKeys();
  host::PadMapper pad;
  // A diagonal holds both of its directions.
  EXPECT_EQ(pad.Update(Stick(23170, -23170), keys), (std::vector<KeyChange>{{kUp, true}, {kRight, true}}));
  EXPECT_EQ(pad.Update(Stick(0, 0), keys), (std::vector<KeyChange>{{kRight, false}, {kUp, false}}))
      << "newest first";
  // The d-pad and the stick are one direction: held while either holds it.
  PadState both = Stick(-32768, 0);
  both.buttons = PadBit(C::Left);
  EXPECT_EQ(pad.Update(Buttons(PadBit(C::Left)), keys), (std::vector<KeyChange>{{kLeft, true}}));
  EXPECT_EQ(pad.Update(both, keys), std::vector<KeyChange>{});
  EXPECT_EQ(pad.Update(Stick(-32768, 0), keys), std::vector<KeyChange>{});
  EXPECT_EQ(pad.Update(PadState{}, keys), (std::vector<KeyChange>{{kLeft, false}}));
  // A key set while its control is held: the held key is the one released, the new one comes
  // with the next press.
  EXPECT_EQ(pad.Update(Buttons(PadBit(C::A)), keys), (std::vector<KeyChange>{{kSpace, true}}));
  keys[size_t(C::A)] = kEnter;
  EXPECT_EQ(pad.Update(Buttons(PadBit(C::A)), keys), std::vector<KeyChange>{});
  EXPECT_EQ(pad.Update(PadState{}, keys), (std::vector<KeyChange>{{kSpace, false}}));
  EXPECT_EQ(pad.Update(Buttons(PadBit(C::A)), keys), (std::vector<KeyChange>{{kEnter, true}}));
  EXPECT_EQ(pad.ReleaseAll(), (std::vector<KeyChange>{{kEnter, false}}));
  EXPECT_EQ(pad.Update(PadState{}, keys), std::vector<KeyChange>{}) << "released by ReleaseAll already";
}

// Two controls (or two pads) on one key: the keyboard sees its first press and its last release.
TEST(GamepadMap, AKeyHeldTwiceIsPressedAndReleasedOnce) {
  host::KeyHolds holds;
  EXPECT_EQ(holds.Apply({{kSpace, true}}), (std::vector<KeyChange>{{kSpace, true}}));
  EXPECT_EQ(holds.Apply({{kSpace, true}, {kEnter, true}}), (std::vector<KeyChange>{{kEnter, true}}));
  EXPECT_EQ(holds.Apply({{kSpace, false}}), std::vector<KeyChange>{});
  EXPECT_EQ(holds.Apply({{kSpace, false}, {kEnter, false}}),
            (std::vector<KeyChange>{{kSpace, false}, {kEnter, false}}));
  EXPECT_EQ(holds.Apply({{kSpace, false}}), std::vector<KeyChange>{}) << "not held";
}

// The W3C standard mapping's button numbers.
TEST(GamepadMap, TheBrowsersStandardMappingNamesTheSameControls) {
  const struct {
    int index;
    uint32_t bits;
  } kButtons[] = {{0, PadBit(C::A)},       {1, PadBit(C::B)},           {2, PadBit(C::X)},
                  {3, PadBit(C::Y)},       {4, PadBit(C::LeftShoulder)}, {5, PadBit(C::RightShoulder)},
                  {6, 0},                  {7, 0},                       {8, PadBit(C::Back)},
                  {9, PadBit(C::Start)},   {10, PadBit(C::LeftStick)},   {11, PadBit(C::RightStick)},
                  {12, PadBit(C::Up)},     {13, PadBit(C::Down)},        {14, PadBit(C::Left)},
                  {15, PadBit(C::Right)},  {16, 0}};
  for (const auto& b : kButtons)
    EXPECT_EQ(host::FromStandardGamepad(uint32_t(1) << b.index, 0, 0, 0, 0).buttons, b.bits) << "button " << b.index;
  const PadState s = host::FromStandardGamepad(0, -100, 200, 300, 400);
  EXPECT_EQ(s.leftX, -100);
  EXPECT_EQ(s.leftY, 200);
  EXPECT_EQ(s.leftTrigger, 300) << "button 6's value";
  EXPECT_EQ(s.rightTrigger, 400) << "button 7's value";
}

class GamepadKeysTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    modexkit::ResetGamepadKeys();
    Actions().clear();
    host::SetInputRecorder([](const std::string& a) { Actions().push_back(a); });
  }
  void TearDown() override {
    host::SetInputRecorder(nullptr);
    modexkit::ResetGamepadKeys();
    InputTest::TearDown();
  }
  static std::vector<std::string>& Actions() {
    static std::vector<std::string> a;
    return a;
  }
};

TEST_F(GamepadKeysTest, TheKitCallSetsNamesAndResetsTheKeys) {
  EXPECT_EQ(modexkit::GamepadKey(C::A), "Space");
  EXPECT_EQ(modexkit::GamepadKey(C::Start), "Enter");
  EXPECT_EQ(modexkit::GamepadKey(C::Up), "Up");
  EXPECT_EQ(modexkit::GamepadKey(C::Back), "");
  const struct {
    const char* name;
    bool ok;
    const char* shown;
  } kNames[] = {
      {"enter", true, "Enter"}, {"F10", true, "F10"},  {"kp5", true, "KP5"},   {"y", true, "y"},
      {"ß", true, "ß"},         {"Y", false, ""},      {"?", false, ""},       {"@", false, ""},
      {"nope", false, ""},      {"", true, ""},        {nullptr, true, ""},
  };
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.name ? n.name : "nullptr");
    ASSERT_TRUE(modexkit::SetGamepadKey(C::LeftShoulder, "Tab"));
    EXPECT_EQ(modexkit::SetGamepadKey(C::LeftShoulder, n.name), n.ok);
    EXPECT_EQ(modexkit::GamepadKey(C::LeftShoulder), n.ok ? n.shown : "Tab") << "unchanged when refused";
  }
  ASSERT_TRUE(modexkit::SetGamepadKey(C::A, "Escape"));
  modexkit::ResetGamepadKeys();
  EXPECT_EQ(modexkit::GamepadKey(C::A), "Space");
  EXPECT_EQ(modexkit::GamepadKey(C::LeftShoulder), "");
}

// The keys reach the program as a keyboard's do, and the recording names them as a script does.
TEST_F(GamepadKeysTest, PadKeysAreTypedAndRecordedAsKeys) {
  namespace k = zfbios::keycode;
  ASSERT_TRUE(modexkit::SetGamepadKey(C::X, "q"));
  const struct {
    uint32_t buttons;
    const char* action;
    uint8_t keyCode;
  } kPresses[] = {{PadBit(C::A), "Space", k::kSpace}, {PadBit(C::B), "Escape", k::kEscape},
                  {PadBit(C::Start), "Enter", k::kEnter}, {PadBit(C::Up), "Up", k::kUp},
                  {PadBit(C::Right), "Right", k::kRight}, {PadBit(C::X), "q", 'Q'}};  // KeyCode is upper-case for letters
  for (const auto& p : kPresses) {
    SCOPED_TRACE(p.action);
    Actions().clear();
    host::HandlePadState(0, Buttons(p.buttons));
    host::HandlePadState(0, PadState{});
    platform::SafePoint();
    EXPECT_EQ(zfbios::ReadInput(), p.keyCode);
    EXPECT_EQ(zfbios::ReadInput(), 0) << "one keystroke";
    EXPECT_EQ(Actions(), (std::vector<std::string>{std::string("down ") + p.action, std::string("up ") + p.action}));
  }
  // Two pads on one key, one unplugged: the key stays down until the other lets go too.
  Actions().clear();
  host::HandlePadState(0, Buttons(PadBit(C::A)));
  host::HandlePadState(1, Buttons(PadBit(C::A)));
  host::ReleasePad(0);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"down Space"}));
  host::ReleaseAllPads();
  EXPECT_EQ(Actions(), (std::vector<std::string>{"down Space", "up Space"}));
}

}  // namespace
