// A script's layout line: every character on the key caps of the US and the German layout, and
// every key name, read from a script of that layout, reaches the keyboard controller as the key
// with that cap, at the level the cap shows it, typing that character; a script without the
// line is the German keyboard it always was.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/key_layout.h"
#include "key_round_trip.h"

namespace {

namespace host = modexkit::host;

// The main block as the caps print it: per key, the unshifted, shifted and AltGr characters
// ("" where the cap shows none).
struct Cap {
  uint8_t code;
  const char *normal, *shift, *altGr;
};

const Cap kUsCaps[] = {
    {0x29, "`", "~", ""},  {0x02, "1", "!", ""}, {0x03, "2", "@", ""}, {0x04, "3", "#", ""},
    {0x05, "4", "$", ""},  {0x06, "5", "%", ""}, {0x07, "6", "^", ""}, {0x08, "7", "&", ""},
    {0x09, "8", "*", ""},  {0x0A, "9", "(", ""}, {0x0B, "0", ")", ""}, {0x0C, "-", "_", ""},
    {0x0D, "=", "+", ""},  {0x10, "q", "Q", ""}, {0x11, "w", "W", ""}, {0x12, "e", "E", ""},
    {0x13, "r", "R", ""},  {0x14, "t", "T", ""}, {0x15, "y", "Y", ""}, {0x16, "u", "U", ""},
    {0x17, "i", "I", ""},  {0x18, "o", "O", ""}, {0x19, "p", "P", ""}, {0x1A, "[", "{", ""},
    {0x1B, "]", "}", ""},  {0x1E, "a", "A", ""}, {0x1F, "s", "S", ""}, {0x20, "d", "D", ""},
    {0x21, "f", "F", ""},  {0x22, "g", "G", ""}, {0x23, "h", "H", ""}, {0x24, "j", "J", ""},
    {0x25, "k", "K", ""},  {0x26, "l", "L", ""}, {0x27, ";", ":", ""}, {0x28, "'", "\"", ""},
    {0x2B, "\\", "|", ""}, {0x2C, "z", "Z", ""}, {0x2D, "x", "X", ""}, {0x2E, "c", "C", ""},
    {0x2F, "v", "V", ""},  {0x30, "b", "B", ""}, {0x31, "n", "N", ""}, {0x32, "m", "M", ""},
    {0x33, ",", "<", ""},  {0x34, ".", ">", ""}, {0x35, "/", "?", ""},
};

const Cap kGermanCaps[] = {
    {0x29, "^", "°", ""},  {0x02, "1", "!", ""},  {0x03, "2", "\"", "²"}, {0x04, "3", "§", "³"},
    {0x05, "4", "$", ""},  {0x06, "5", "%", ""},  {0x07, "6", "&", ""},   {0x08, "7", "/", "{"},
    {0x09, "8", "(", "["}, {0x0A, "9", ")", "]"}, {0x0B, "0", "=", "}"},  {0x0C, "ß", "?", "\\"},
    {0x0D, "´", "`", ""},  {0x10, "q", "Q", "@"}, {0x11, "w", "W", ""},   {0x12, "e", "E", "€"},
    {0x13, "r", "R", ""},  {0x14, "t", "T", ""},  {0x15, "z", "Z", ""},   {0x16, "u", "U", ""},
    {0x17, "i", "I", ""},  {0x18, "o", "O", ""},  {0x19, "p", "P", ""},   {0x1A, "ü", "Ü", ""},
    {0x1B, "+", "*", "~"}, {0x1E, "a", "A", ""},  {0x1F, "s", "S", ""},   {0x20, "d", "D", ""},
    {0x21, "f", "F", ""},  {0x22, "g", "G", ""},  {0x23, "h", "H", ""},   {0x24, "j", "J", ""},
    {0x25, "k", "K", ""},  {0x26, "l", "L", ""},  {0x27, "ö", "Ö", ""},   {0x28, "ä", "Ä", ""},
    {0x2B, "#", "'", ""},  {0x56, "<", ">", "|"}, {0x2C, "y", "Y", ""},   {0x2D, "x", "X", ""},
    {0x2E, "c", "C", ""},  {0x2F, "v", "V", ""},  {0x30, "b", "B", ""},   {0x31, "n", "N", ""},
    {0x32, "m", "M", "µ"}, {0x33, ",", ";", ""},  {0x34, ".", ":", ""},   {0x35, "-", "_", ""},
};

// What the code page 437 has for the caps' characters beyond ASCII; the euro sign it has not
// (-3), the dead accent key types nothing alone (-2).
int Cp437Of(const std::string& ch) {
  static const struct {
    const char* ch;
    int byte;
  } kHigh[] = {{"ß", 0xE1}, {"ü", 0x81}, {"Ü", 0x9A}, {"ö", 0x94}, {"Ö", 0x99}, {"ä", 0x84}, {"Ä", 0x8E},
               {"°", 0xF8}, {"§", 0x15}, {"²", 0xFD}, {"³", 0xFC}, {"µ", 0xE6}, {"€", -3},   {"´", -2}};
  for (const auto& h : kHigh)
    if (ch == h.ch) return h.byte;
  return static_cast<unsigned char>(ch[0]);
}

class ScriptLayoutTest : public ::testing::Test {
 protected:
  void TearDown() override {
    host::SetKeyLayout(host::Layout::German);
    platform::SetHostLink(nullptr);
  }

  // Reads "down K" in a script with `header`, presses the key the script's way on a fresh PC
  // with the layout the script chose, and returns the wire; `error` is the reader's complaint.
  std::vector<keytrip::WireByte> Press(const std::string& header, const std::string& key,
                                       std::string& error) {
    const host::ScriptParse p = host::ParseScript(header + "1 down " + key + "\n");
    error = p.error;
    if (!error.empty()) return {};
    keytrip::PowerOnWithTap();
    host::SetKeyLayout(p.layout);
    const host::ScriptEvent& e = p.events.at(0);
    const host::KeyMods mods{e.key.shift, e.key.ctrl, e.key.alt, e.key.altGr};
    if (!host::SendScriptKey(e.key.name, host::KeyAction::Down, mods, e.key.typed)) error = "not sent";
    keytrip::Drain();
    return keytrip::Wire();
  }
};

// The index of the make code `code` on the wire (after E0 when `e0`), or -1.
int MakeAt(const std::vector<keytrip::WireByte>& wire, uint8_t code, bool e0) {
  for (size_t i = 0; i < wire.size(); ++i) {
    const bool prefixed = i > 0 && wire[i - 1].value == 0xE0;
    if (wire[i].value == code && prefixed == e0) return int(i);
  }
  return -1;
}

TEST_F(ScriptLayoutTest, EveryCharacterOnTheCapsOfBothLayoutsPressesItsKeyAtItsLevel) {
  const struct {
    const char* header;
    const Cap* caps;
    size_t count;
    host::Layout layout;
  } layouts[] = {
      {"0 layout us\n", kUsCaps, std::size(kUsCaps), host::Layout::US},
      {"0 layout de\n", kGermanCaps, std::size(kGermanCaps), host::Layout::German},
      {"", kGermanCaps, std::size(kGermanCaps), host::Layout::German},  // a script of before
  };
  for (const auto& l : layouts) {
    for (size_t k = 0; k < l.count; ++k) {
      const Cap& cap = l.caps[k];
      // The recorder names the key by its unshifted cap.
      EXPECT_EQ(host::NameOfKey(host::PcKey{cap.code}, l.layout), cap.normal) << l.header;
      const char* levels[3] = {cap.normal, cap.shift, cap.altGr};
      for (int level = 0; level < 3; ++level) {
        const std::string ch = levels[level];
        if (ch.empty()) continue;
        SCOPED_TRACE(std::string(l.header) + "down " + ch);
        std::string error;
        const std::vector<keytrip::WireByte> wire = Press(l.header, ch, error);
        const int typed = Cp437Of(ch);
        if (typed == -3) {
          EXPECT_NE(error, "") << "a character the code page has not";
          continue;
        }
        ASSERT_EQ(error, "");
        const int at = MakeAt(wire, cap.code, false);
        ASSERT_GE(at, 0) << "the key's make code";
        EXPECT_EQ(wire[size_t(at)].typed, typed);
        const int shiftAt = MakeAt(wire, 0x2A, false), altGrAt = MakeAt(wire, 0x38, true);
        EXPECT_EQ(shiftAt >= 0 && shiftAt < at, level == 1) << "Shift held for the shifted level";
        EXPECT_EQ(altGrAt >= 0 && altGrAt < at, level == 2) << "AltGr held for the third level";
      }
    }
  }
  // The key left of Z has no cap of its own on a US keyboard: it goes by its name there.
  EXPECT_EQ(host::NameOfKey(host::PcKey{0x56}, host::Layout::US), "OEM102");
  // Where the two layouts differ: a letter goes to the key of its cap, and the other layout's
  // own characters are no keys of this one.
  std::string error;
  EXPECT_GE(MakeAt(Press("0 layout us\n", "z", error), 0x2C, false), 0);
  EXPECT_GE(MakeAt(Press("0 layout de\n", "z", error), 0x15, false), 0);
  EXPECT_GE(MakeAt(Press("", "y", error), 0x2C, false), 0);
  for (const char* german : {"ß", "ü", "Ü", "ö", "Ö", "ä", "Ä", "°", "§", "²", "³", "µ", "´"}) {
    Press("0 layout us\n", german, error);
    EXPECT_NE(error, "") << german << " on the US caps";
  }
}

TEST_F(ScriptLayoutTest, EveryKeyNameIsTheSameKeyOnBothLayouts) {
  const struct {
    const char* name;
    uint8_t code;
    bool e0;
  } names[] = {
      {"F1", 0x3B, false},         {"F2", 0x3C, false},         {"F3", 0x3D, false},
      {"F4", 0x3E, false},         {"F5", 0x3F, false},         {"F6", 0x40, false},
      {"F7", 0x41, false},         {"F8", 0x42, false},         {"F9", 0x43, false},
      {"F10", 0x44, false},        {"F11", 0x57, false},        {"F12", 0x58, false},
      {"Up", 0x48, true},          {"Down", 0x50, true},        {"Left", 0x4B, true},
      {"Right", 0x4D, true},       {"PageUp", 0x49, true},      {"PageDown", 0x51, true},
      {"Home", 0x47, true},        {"End", 0x4F, true},         {"Insert", 0x52, true},
      {"Delete", 0x53, true},      {"Enter", 0x1C, false},      {"Escape", 0x01, false},
      {"Backspace", 0x0E, false},  {"Tab", 0x0F, false},        {"Space", 0x39, false},
      {"KP0", 0x52, false},        {"KP1", 0x4F, false},        {"KP2", 0x50, false},
      {"KP3", 0x51, false},        {"KP4", 0x4B, false},        {"KP5", 0x4C, false},
      {"KP6", 0x4D, false},        {"KP7", 0x47, false},        {"KP8", 0x48, false},
      {"KP9", 0x49, false},        {"KP*", 0x37, false},        {"KP/", 0x35, true},
      {"KP+", 0x4E, false},        {"KP-", 0x4A, false},        {"KP.", 0x53, false},
      {"KPEnter", 0x1C, true},     {"Shift", 0x2A, false},      {"RightShift", 0x36, false},
      {"Ctrl", 0x1D, false},       {"RightCtrl", 0x1D, true},   {"Alt", 0x38, false},
      {"AltGr", 0x38, true},       {"CapsLock", 0x3A, false},   {"NumLock", 0x45, false},
      {"ScrollLock", 0x46, false}, {"PrintScreen", 0x37, true}, {"LeftWin", 0x5B, true},
      {"RightWin", 0x5C, true},    {"Menu", 0x5D, true},        {"OEM102", 0x56, false},
      {"Pause", 0xE1, false},
  };
  for (const char* header : {"0 layout us\n", "0 layout de\n", ""}) {
    for (const auto& n : names) {
      std::string lower = n.name;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string& spelled : {std::string(n.name), lower}) {
        SCOPED_TRACE(std::string(header) + "down " + spelled);
        std::string error;
        const std::vector<keytrip::WireByte> wire = Press(header, spelled, error);
        ASSERT_EQ(error, "");
        EXPECT_GE(MakeAt(wire, n.code, n.e0), 0);
      }
    }
  }
}

}  // namespace
