// The window's keys and their recording: every key SDL can report, at every modifier level, on
// a German and a US layout, read back from the recording, reaches the keyboard controller as
// the same bytes with the same characters; and so does random window input.
#include "key_round_trip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What an X layout gives on the main block, by SDL's (US) key positions: the unshifted
// symbol, and the text of each level ("" for a dead key, which types nothing alone).
struct LayoutModel {
  // Shown in failure traces, and compared with "German" by Symbol to pick the dead keys' own
  // characters, so renaming that layout changes the symbols sent.
  const char* name;
  // Entry i of each row belongs to kMainBlock[i]. The tests index the rows by the length of
  // kMainBlock without a bounds check, so each row needs exactly its 49 entries, with "" as a
  // placeholder where a key types nothing.
  std::vector<std::string> normal, shift, altGr;
};

// The order here is the index into the rows of LayoutModel, so a key added or moved must be added
// or moved in every row too. EveryOtherKeySdlReports also uses the list, as the keys to leave out.
const SDL_Scancode kMainBlock[] = {SDL_SCANCODE_GRAVE,
                                   SDL_SCANCODE_1,
                                   SDL_SCANCODE_2,
                                   SDL_SCANCODE_3,
                                   SDL_SCANCODE_4,
                                   SDL_SCANCODE_5,
                                   SDL_SCANCODE_6,
                                   SDL_SCANCODE_7,
                                   SDL_SCANCODE_8,
                                   SDL_SCANCODE_9,
                                   SDL_SCANCODE_0,
                                   SDL_SCANCODE_MINUS,
                                   SDL_SCANCODE_EQUALS,
                                   SDL_SCANCODE_Q,
                                   SDL_SCANCODE_W,
                                   SDL_SCANCODE_E,
                                   SDL_SCANCODE_R,
                                   SDL_SCANCODE_T,
                                   SDL_SCANCODE_Y,
                                   SDL_SCANCODE_U,
                                   SDL_SCANCODE_I,
                                   SDL_SCANCODE_O,
                                   SDL_SCANCODE_P,
                                   SDL_SCANCODE_LEFTBRACKET,
                                   SDL_SCANCODE_RIGHTBRACKET,
                                   SDL_SCANCODE_A,
                                   SDL_SCANCODE_S,
                                   SDL_SCANCODE_D,
                                   SDL_SCANCODE_F,
                                   SDL_SCANCODE_G,
                                   SDL_SCANCODE_H,
                                   SDL_SCANCODE_J,
                                   SDL_SCANCODE_K,
                                   SDL_SCANCODE_L,
                                   SDL_SCANCODE_SEMICOLON,
                                   SDL_SCANCODE_APOSTROPHE,
                                   SDL_SCANCODE_BACKSLASH,
                                   SDL_SCANCODE_NONUSBACKSLASH,
                                   SDL_SCANCODE_Z,
                                   SDL_SCANCODE_X,
                                   SDL_SCANCODE_C,
                                   SDL_SCANCODE_V,
                                   SDL_SCANCODE_B,
                                   SDL_SCANCODE_N,
                                   SDL_SCANCODE_M,
                                   SDL_SCANCODE_COMMA,
                                   SDL_SCANCODE_PERIOD,
                                   SDL_SCANCODE_SLASH,
                                   SDL_SCANCODE_SPACE};

std::vector<std::string> Split(const char* const* items, size_t n) { return {items, items + n}; }
// Makes a vector of strings out of a bare list of literals. The lambda gives the list a static
// array of its own, whose size then supplies the count for Split.
#define ROW(...)                                       \
  [] {                                                 \
    static const char* const items[] = {__VA_ARGS__};  \
    return Split(items, sizeof items / sizeof *items); \
  }()

// The position matters: LockKeysAndRepeatsKeepTheirCharacters takes kLayouts[1] as the German
// layout. The texts go to SdlText as they stand here, so they must be UTF-8.
const LayoutModel kLayouts[] = {
    {"US",
     ROW("`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "q", "w", "e", "r", "t", "y", "u",
         "i", "o", "p", "[", "]", "a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'", "\\", "\\", "z", "x",
         "c", "v", "b", "n", "m", ",", ".", "/", " "),
     ROW("~", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+", "Q", "W", "E", "R", "T", "Y", "U",
         "I", "O", "P", "{", "}", "A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\"", "|", "|", "Z", "X",
         "C", "V", "B", "N", "M", "<", ">", "?", " "),
     // The right Alt key is Alt: it types the key's own character as X reports it.
     ROW("`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "q", "w", "e", "r", "t", "y", "u",
         "i", "o", "p", "[", "]", "a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'", "\\", "\\", "z", "x",
         "c", "v", "b", "n", "m", ",", ".", "/", " ")},
    {"German",
     ROW("", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "ß", "", "q", "w", "e", "r", "t", "z", "u",
         "i", "o", "p", "ü", "+", "a", "s", "d", "f", "g", "h", "j", "k", "l", "ö", "ä", "#", "<", "y", "x",
         "c", "v", "b", "n", "m", ",", ".", "-", " "),
     ROW("°", "!", "\"", "§", "$", "%", "&", "/", "(", ")", "=", "?", "", "Q", "W", "E", "R", "T", "Z", "U",
         "I", "O", "P", "Ü", "*", "A", "S", "D", "F", "G", "H", "J", "K", "L", "Ö", "Ä", "'", ">", "Y", "X",
         "C", "V", "B", "N", "M", ";", ":", "_", " "),
     ROW("′", "¹", "²", "³", "¼", "½", "¬", "{", "[", "]", "}", "\\", "", "@", "ł", "€", "¶", "ŧ", "←", "↓",
         "→", "ø", "þ", "", "~", "æ", "ſ", "ð", "đ", "ŋ", "ħ", "", "ĸ", "ł", "", "", "’", "|", "»", "«", "¢",
         "„", "“", "”", "µ", "·", "…", "–", " ")},
};

// SDL's key symbol: the character of the unshifted level, the dead key's own for a dead key.
SDL_Keycode Symbol(const LayoutModel& layout, size_t i) {
  std::string s = layout.normal[i];
  // An empty entry has no character to decode, so the dead key's symbol is filled in: on the
  // German layout index 0 gives "^" and the other one, index 12, gives the acute. The US row has
  // no empty entry, so "?" is not reached with these tables.
  if (s.empty()) s = std::string(layout.name) == "German" ? (i == 0 ? "^" : "´") : "?";
  // For a key that has a character SDL's symbol is its Unicode code point, so "ß", two bytes in
  // UTF-8, becomes 0xDF.
  return SDL_Keycode(modexkit::host::DecodeUtf8(s));
}

class KeyRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { keytrip::PowerOnWithTap(); }
  // PowerOnWithTap linked its virtual clock to the platform; this takes the link away again after
  // each test.
  void TearDown() override { platform::SetHostLink(nullptr); }

  // Modifier keys down, the key down with its text, up, modifiers up, as SDL reports them.
  void Press(SDL_Scancode sc, SDL_Keycode sym, const std::string& text, uint16_t mods) {
    struct ModKey {
      uint16_t mod;
      SDL_Scancode sc;
      SDL_Keycode sym;
    };
    // The table fixes the order in which modifiers go down and up. Ctrl+Alt, for example, presses
    // left Ctrl first and left Alt second.
    static const ModKey kModKeys[] = {{KMOD_LSHIFT, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
                                      {KMOD_RSHIFT, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT},
                                      {KMOD_LCTRL, SDL_SCANCODE_LCTRL, SDLK_LCTRL},
                                      {KMOD_LALT, SDL_SCANCODE_LALT, SDLK_LALT},
                                      {KMOD_RALT, SDL_SCANCODE_RALT, SDLK_RALT}};
    // The modifier state as it stands after each event's own change. For Ctrl+Alt the Ctrl press
    // carries LCTRL, the Alt press LCTRL and LALT together, and the key itself both.
    uint16_t held = 0;
    for (const ModKey& m : kModKeys)
      if (mods & m.mod) keytrip::SdlKey(m.sc, m.sym, held = uint16_t(held | m.mod), true);
    keytrip::SdlKey(sc, sym, held, true);
    // The text has to follow its key press and precede the release, since that is how it is
    // matched to the key. A key that types nothing gets no text event at all, rather than an empty
    // one.
    if (!text.empty()) keytrip::SdlText(text);
    keytrip::SdlKey(sc, sym, held, false);
    // Modifiers come up only after the key, in the order they went down. Each release already
    // lacks its own bit: letting go of Ctrl in Ctrl+Alt carries LALT alone.
    for (const ModKey& m : kModKeys)
      if (mods & m.mod) keytrip::SdlKey(m.sc, m.sym, held = uint16_t(held & ~m.mod), false);
  }

  // Must be the last step on a given PC: Replay powers on a fresh one and empties both logs, so
  // what the window sent survives only in the two local copies.
  void ExpectSameWire() {
    std::vector<keytrip::WireByte> window;
    std::vector<std::string> recorded;
    ASSERT_EQ(keytrip::Replay(window, recorded), "");
    // Two empty logs would compare equal and the test would pass without a single byte having been
    // sent.
    ASSERT_FALSE(window.empty());
    // The shared log was cleared when Replay powered on again, so by now it holds only the bytes
    // of the replay.
    const std::vector<keytrip::WireByte>& replay = keytrip::Wire();
    // Runs to the end of the longer log, so that a log which merely stops early fails as well:
    // with 10 bytes against 8, index 8 is reported with the window's value alone.
    for (size_t i = 0; i < std::max(window.size(), replay.size()); ++i) {
      if (i < window.size() && i < replay.size() && window[i] == replay[i]) continue;
      std::string lines;
      for (const std::string& l : recorded) lines += l + "\n";
      // Leaves at the first difference, because one lost or extra byte shifts all that follow.
      // Each side is printed as byte value/character.
      FAIL() << "byte " << i << " of " << window.size() << " differs:"
             << (i < window.size()
                     ? " window " + std::to_string(window[i].value) + "/" + std::to_string(window[i].typed)
                     : "")
             << (i < replay.size()
                     ? " replay " + std::to_string(replay[i].value) + "/" + std::to_string(replay[i].typed)
                     : "")
             << "\nrecorded:\n"
             << lines;
    }
  }
};

// Each pair of layout and modifier level is one recording of all main block keys, replayed and
// compared as a whole, which makes 14 runs.
TEST_F(KeyRoundTripTest, EveryMainBlockKeyAtEveryLevelOnBothLayouts) {
  struct Level {
    const char* name;
    uint16_t mods;
  } levels[] = {
      {"none", 0},          {"Shift", KMOD_LSHIFT}, {"right Shift", KMOD_RSHIFT},        {"AltGr", KMOD_RALT},
      {"Ctrl", KMOD_LCTRL}, {"Alt", KMOD_LALT},     {"Ctrl+Alt", KMOD_LCTRL | KMOD_LALT}};
  for (const LayoutModel& layout : kLayouts) {
    for (const Level& level : levels) {
      SCOPED_TRACE(std::string(layout.name) + ", " + level.name);
      // A fresh PC for each level keeps modifier state and recorded lines of the previous level
      // out of this one, also after a failure.
      keytrip::PowerOnWithTap();
      for (size_t i = 0; i < std::size(kMainBlock); ++i) {
        // KMOD_SHIFT covers both Shift keys, so right Shift takes the shifted row too. Ctrl, Alt
        // and Ctrl+Alt fall through to the normal row, whose text is then dropped.
        const std::vector<std::string>& texts = level.mods & KMOD_SHIFT   ? layout.shift
                                                : level.mods == KMOD_RALT ? layout.altGr
                                                                          : layout.normal;
        // Ctrl and Alt combinations bring no text of their own.
        const std::string text = level.mods & (KMOD_CTRL | KMOD_LALT) ? "" : texts[i];
        Press(kMainBlock[i], Symbol(layout, i), text, level.mods);
      }
      ExpectSameWire();
    }
  }
}

TEST_F(KeyRoundTripTest, EveryOtherKeySdlReports) {
  // Counts through every number below SDL's limit, the modifier keys included: left Shift is also
  // pressed while left Shift is held, which sends down, down, up, up.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (std::find(std::begin(kMainBlock), std::end(kMainBlock), SDL_Scancode(sc)) != std::end(kMainBlock))
      continue;
    // The list needs a single element type, hence the casts to int. These keys bring no text, and
    // their symbol is the one SDL derives from the scan code alone.
    for (uint16_t mods : {0, int(KMOD_LSHIFT), int(KMOD_RALT)})
      Press(SDL_Scancode(sc), SDL_SCANCODE_TO_KEYCODE(sc), "", mods);
  }
  ExpectSameWire();
}

TEST_F(KeyRoundTripTest, LockKeysAndRepeatsKeepTheirCharacters) {
  const LayoutModel& german = kLayouts[1];
  keytrip::SdlKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, true);
  keytrip::SdlKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, true, true);  // held: repeats
  keytrip::SdlKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, false);
  for (size_t i = 0; i < std::size(kMainBlock); ++i) {
    std::string upper = german.shift[i];  // Caps Lock shifts letters only
    // "q" becomes "Q", while "1" goes back from "!" to "1". A dead key's empty entry fails the
    // size test before its first character is read, and so do the two bytes of "ö". The cast is
    // needed because isalpha is undefined for negative values.
    if (german.normal[i].size() != 1 || !std::isalpha(static_cast<unsigned char>(german.normal[i][0])))
      upper = german.normal[i];
    Press(kMainBlock[i], Symbol(german, i), upper, KMOD_CAPS);
  }
  // A user whose Caps Lock was on before the window opened: X types capitals, the headless
  // keyboard would not.
  keytrip::SdlKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, true);
  keytrip::SdlKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, false);
  // A capital without any Shift held: the second Caps Lock press has undone the first on the
  // emulated keyboard, so the recording itself must carry the "H".
  Press(SDL_SCANCODE_H, 'h', "H", KMOD_CAPS);
  // A held key repeats with its character each time; text after the release changes nothing.
  keytrip::SdlKey(SDL_SCANCODE_Q, 'q', 0, true);
  keytrip::SdlText("q");
  keytrip::SdlKey(SDL_SCANCODE_Q, 'q', 0, true, true);
  keytrip::SdlText("q");
  keytrip::SdlKey(SDL_SCANCODE_Q, 'q', 0, false);
  keytrip::SdlText("x");
  ExpectSameWire();
}

// What a recording writes: a character only where the window's layout typed another than the
// headless German keyboard would; Space by its name; the BIOS's own translation as "bios".
TEST_F(KeyRoundTripTest, RecordedLinesNameTheCharacterOnlyWhereTheLayoutDiffers) {
  struct Case {
    const char* what;
    SDL_Scancode sc;
    SDL_Keycode sym;
    const char* text;
    uint16_t mods;
    // The key's name on the German keyboard, then, after the first "=", the character if it
    // differs. US Shift+2 types "@" where German types a quotation mark, so it is "2=@"; the US z
    // sits on the German y, hence "y=z"; nothing after the "=" means that no character was typed.
    const char* line;
  } cases[] = {
      {"German h", SDL_SCANCODE_H, 'h', "h", 0, "down h"},
      {"German Shift+2", SDL_SCANCODE_2, '2', "\"", KMOD_LSHIFT, "down 2"},
      {"German AltGr+q", SDL_SCANCODE_Q, 'q', "@", KMOD_RALT, "down q"},
      {"German z", SDL_SCANCODE_Y, 'z', "z", 0, "down z"},
      {"Space", SDL_SCANCODE_SPACE, ' ', " ", 0, "down Space"},
      {"German dead acute", SDL_SCANCODE_EQUALS, 0xB4, "", 0, "down ´"},
      {"German dead grave", SDL_SCANCODE_EQUALS, 0xB4, "", KMOD_LSHIFT, "down ´="},
      {"US =", SDL_SCANCODE_EQUALS, '=', "=", 0, "down ´=="},
      {"US +", SDL_SCANCODE_EQUALS, '=', "+", KMOD_LSHIFT, "down ´=+"},
      {"US z", SDL_SCANCODE_Z, 'z', "z", 0, "down y=z"},
      {"US Shift+2", SDL_SCANCODE_2, '2', "@", KMOD_LSHIFT, "down 2=@"},
      {"US right Alt+q", SDL_SCANCODE_Q, 'q', "q", KMOD_RALT, "down q=bios"},
      {"a layout's space on another key", SDL_SCANCODE_Q, 'q', " ", 0, "down q=Space"},
      {"US Ctrl+z", SDL_SCANCODE_Z, 'z', "", KMOD_LCTRL, "down y=^Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keytrip::PowerOnWithTap();
    Press(c.sc, c.sym, c.text, c.mods);
    // Ends the batch before the lines are looked at, as Replay does before it copies them.
    modexkit::host::FlushInputRecord();
    std::vector<std::string> downs;
    // Keeps the press of the key under test and drops releases and the modifiers' own lines. Left
    // Alt is not filtered out, so a case using it would need another condition here.
    for (const std::string& l : keytrip::Recorded())
      if (l.rfind("down ", 0) == 0 && l.find("Shift") == std::string::npos &&
          l.find("Ctrl") == std::string::npos && l.find("AltGr") == std::string::npos)
        downs.push_back(l);
    // Compares the whole list, so a second press line fails just as a wrong one does.
    EXPECT_EQ(downs, std::vector<std::string>{c.line});
    // Comes after the check of the lines because the replay empties the recorded list.
    ExpectSameWire();
  }
}

TEST_F(KeyRoundTripTest, RandomWindowInput) {
  // The seed is in the trace, so a failing sequence can be run again alone. A failed assertion
  // leaves only ExpectSameWire, and the remaining seeds still run.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    keytrip::PowerOnWithTap();
    std::mt19937 rng(seed);
    // The generator is captured by reference, so every call moves it on; the cast keeps the low 8
    // bits of each number. One input takes from two to seven such bytes.
    keytrip::RandomWindowInput([&] { return uint8_t(rng()); }, 400);
    ExpectSameWire();
  }
}

}  // namespace
