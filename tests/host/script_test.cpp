// The script parser at the limits its format states, and the recorder's lines read back by it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/record.h"
#include "host/core/script.h"

namespace host = modexkit::host;

namespace {

struct TimeCase {
  const char* text;
  bool ok;
  uint64_t micros;
};

// Milliseconds with up to three decimals, from 0 to a whole day.
TEST(ScriptLimits, TimesUpToThreeDecimalsAndOneDay) {
  const TimeCase cases[] = {
      {"0", true, 0},
      {"0.000", true, 0},
      {"0.001", true, 1},  // one step: a microsecond
      {"0.999", true, 999},
      {"1", true, 1000},
      {"1.5", true, 1500},
      {"1.05", true, 1050},
      {"1.005", true, 1005},
      {"007.070", true, 7070},
      {"86399999.999", true, 86399999999},
      {"86400000", true, 86400000000},
      {"86400000.000", true, 86400000000},
      {"86400000.001", false, 0},
      {"86400001", false, 0},
      {"1.0001", false, 0},
      {"1.", false, 0},
      {".5", false, 0},
      {"-0", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"1.+5", false, 0},
      {"1e3", false, 0},
      {"0x10", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const TimeCase& c : cases) {
    const host::ScriptParse p = host::ParseScript(std::string(c.text) + " key a\n");
    if (c.ok) {
      ASSERT_EQ(p.error, "") << c.text;
      ASSERT_EQ(p.events.size(), 1u) << c.text;
      EXPECT_EQ(p.events[0].micros, c.micros) << c.text;
    } else {
      EXPECT_EQ(p.error.rfind("line 1:", 0), 0u) << c.text << " -> " << p.error;
      EXPECT_TRUE(p.events.empty()) << c.text;
    }
  }
}

struct NumberCase {
  std::string line;
  bool ok;
  int x, y;
};

// Mouse positions 0..32767, wheel steps -32767..32767: at, inside and outside each end.
TEST(ScriptLimits, MousePositionsAndWheelStepsAtTheirEnds) {
  const NumberCase cases[] = {
      {"mouse 0 0", true, 0, 0},
      {"mouse 1 1", true, 1, 1},
      {"mouse 32767 32767", true, 32767, 32767},
      {"mouse 32766 0", true, 32766, 0},
      {"mouse 32768 0", false, 0, 0},
      {"mouse 0 32768", false, 0, 0},
      {"mouse -1 0", false, 0, 0},
      {"mouse 0 -1", false, 0, 0},
      {"mouse 1.5 0", false, 0, 0},
      {"mouse 0 0 left right", false, 0, 0},
      {"wheel 1", true, 1, 0},
      {"wheel -1", true, -1, 0},
      {"wheel 0", true, 0, 0},
      {"wheel 32767", true, 32767, 0},
      {"wheel -32767", true, -32767, 0},
      {"wheel 32768", false, 0, 0},
      {"wheel -32768", false, 0, 0},
      {"wheel +", false, 0, 0},
  };
  for (const NumberCase& c : cases) {
    const host::ScriptParse p = host::ParseScript("5 " + c.line + "\n");
    if (!c.ok) {
      EXPECT_EQ(p.error.rfind("line 1:", 0), 0u) << c.line << " -> " << p.error;
      continue;
    }
    ASSERT_EQ(p.error, "") << c.line;
    ASSERT_EQ(p.events.size(), 1u) << c.line;
    EXPECT_EQ(p.events[0].x, c.x) << c.line;
    EXPECT_EQ(p.events[0].y, c.y) << c.line;
  }
  // The button words, each alone.
  const struct {
    const char* word;
    bool left, right;
  } buttons[] = {{"", false, false},
                 {" none", false, false},
                 {" left", true, false},
                 {" right", false, true},
                 {" both", true, true}};
  for (const auto& b : buttons) {
    const host::ScriptParse p = host::ParseScript(std::string("1 mouse 2 3") + b.word + "\n");
    ASSERT_EQ(p.events.size(), 1u) << b.word;
    EXPECT_EQ(p.events[0].left, b.left) << b.word;
    EXPECT_EQ(p.events[0].right, b.right) << b.word;
  }
}

// The start's settings: a seed of 32 bits, a time of day HH:MM:SS.hh below 24:00:00.00.
TEST(ScriptLimits, SeedAndClockAtTheirEnds) {
  const struct {
    const char* line;
    bool ok;
    uint32_t value;
  } seeds[] = {{"0", true, 0},           {"1", true, 1},   {"4294967295", true, 4294967295u},
               {"4294967296", false, 0}, {"-1", false, 0}, {"1x", false, 0}};
  for (const auto& s : seeds) {
    const host::ScriptParse p = host::ParseScript(std::string("0 seed ") + s.line + "\n");
    EXPECT_EQ(p.error.empty(), s.ok) << s.line << " -> " << p.error;
    if (s.ok) {
      EXPECT_EQ(p.seed, s.value) << s.line;
    }
    EXPECT_EQ(p.seedSet, s.ok) << s.line;
  }
  const struct {
    const char* clock;
    bool ok;
    uint32_t centis;
  } clocks[] = {
      {"00:00:00.00", true, 0},       {"00:00:00.01", true, 1},      {"00:00:01.00", true, 100},
      {"00:01:00.00", true, 6000},    {"01:00:00.00", true, 360000}, {"23:59:59.99", true, 8639999},
      {"12:34:56.78", true, 4529678}, {"24:00:00.00", false, 0},     {"23:60:00.00", false, 0},
      {"23:00:60.00", false, 0},      {"00:00:00.100", false, 0},    {"0:00:00.00", false, 0},
      {"00:00:00.0", false, 0},       {"00-00-00.00", false, 0},
  };
  for (const auto& c : clocks) {
    const host::ScriptParse p = host::ParseScript(std::string("0 clock ") + c.clock + "\n");
    EXPECT_EQ(p.error.empty(), c.ok) << c.clock << " -> " << p.error;
    if (c.ok) {
      EXPECT_EQ(p.clock, c.centis) << c.clock;
    }
  }
  // Only at time 0, even a microsecond later is an event's time.
  EXPECT_NE(host::ParseScript("0.001 seed 1\n").error, "");
  EXPECT_NE(host::ParseScript("0.001 clock 00:00:00.00\n").error, "");
}

// "K=^X" types the control characters 00h..1Fh: ^@ through ^_, nothing past either end.
// The layout comes at time 0 before any event, once, and is one the keyboard knows; the keys
// of the lines after it are those of its caps.
TEST(ScriptLimits, TheLayoutLineOnlyAtTheStartAndOnlyUsOrDe) {
  const struct {
    const char* text;
    int errorLine;  // 0: the script is good
    host::Layout layout;
  } cases[] = {
      {"0 key z\n", 0, host::Layout::German},
      {"0 layout us\n1 key z\n", 0, host::Layout::US},
      {"0 layout de\n1 key \xC3\x9F\n", 0, host::Layout::German},
      {"# made elsewhere\n\n0 seed 1\n0 clock 00:00:01.00\n0 layout US # caps\n0 key z\n", 0,
       host::Layout::US},
      {"0 layout us\n0 seed 1\n", 0, host::Layout::US},
      {"1 layout us\n", 1, {}},
      {"0.001 layout de\n", 1, {}},
      {"0 key a\n0 layout us\n", 2, {}},
      {"5 mouse 1 1\n0 layout us\n", 2, {}},
      {"0 layout us\n0 layout de\n", 2, {}},
      {"0 layout fr\n", 1, {}},
      {"0 layout\n", 1, {}},
      {"0 layout us de\n", 1, {}},
      {"0 layout u\n", 1, {}},
      {"0 layout \xC3\x9F\n", 1, {}},
      {"0 layout us\n1 key \xC3\x9F\n", 2, {}},  // no such key on the US caps
      {"0 layout us\n1 key \xC2\xB4\n", 2, {}},  // nor the German dead key
  };
  for (const auto& c : cases) {
    const host::ScriptParse p = host::ParseScript(c.text);
    if (c.errorLine == 0) {
      EXPECT_EQ(p.error, "") << c.text;
      EXPECT_EQ(p.layout, c.layout) << c.text;
      EXPECT_EQ(p.layoutSet, std::string(c.text).find("layout") != std::string::npos) << c.text;
    } else {
      EXPECT_EQ(p.error.rfind("line " + std::to_string(c.errorLine) + ":", 0), 0u)
          << c.text << " -> " << p.error;
      EXPECT_TRUE(p.events.empty()) << c.text;
    }
  }
}

TEST(ScriptLimits, ControlCharacterKeysFromCaretAtToCaretUnderscore) {
  for (int c = 0x21; c < 0x80; ++c) {  // a space would end the word
    const std::string line = std::string("1 down a=^") + char(c) + "\n";
    const host::ScriptParse p = host::ParseScript(line);
    if (c >= '@' && c <= '_') {
      ASSERT_EQ(p.error, "") << line;
      EXPECT_EQ(p.events[0].key.typed, c - '@') << line;
    } else {
      EXPECT_NE(p.error, "") << line;
    }
  }
}

// A bad token is quoted whole up to 24 bytes; a longer one is cut there and its length said.
TEST(ScriptLimits, ErrorQuotesAtMost24BytesOfAToken) {
  for (size_t n : {23u, 24u, 25u, 100u}) {
    const std::string token = "z" + std::string(n - 1, 'q');
    const host::ScriptParse p = host::ParseScript("1 " + token + "\n");
    const std::string cut = "\"" + token.substr(0, 24) + "\"";
    ASSERT_NE(p.error.find(cut), std::string::npos) << n << " " << p.error;
    const bool said = p.error.find("(" + std::to_string(n) + " bytes)") != std::string::npos;
    EXPECT_EQ(said, n > 24) << n << " " << p.error;
  }
  // A character is never split: two-byte letters, the 24-byte cut falls after 12 of them.
  std::string letters;
  for (int i = 0; i < 13; ++i) letters += "\xC3\xA4";
  const host::ScriptParse p = host::ParseScript("1 " + letters + "\n");
  EXPECT_NE(p.error.find("\"" + letters.substr(0, 24) + "\"... (26 bytes)"), std::string::npos) << p.error;
}

// Events of one time keep the order of their lines; later lines may come earlier in time.
TEST(ScriptLimits, EqualTimesKeepTheirLineOrder) {
  const host::ScriptParse p = host::ParseScript("2 key c\n1 key a\n1.000 key b\n0.999 key z\n1.001 key d\n");
  ASSERT_EQ(p.error, "");
  std::string order;
  for (const host::ScriptEvent& e : p.events) order += e.key.name;
  EXPECT_EQ(order, "zabdc");
}

// ---- the recorder's lines -----------------------------------------------------------

host::ScriptEvent ReadBack(const std::string& line) {
  const host::ScriptParse p = host::ParseScript(line + "\n");
  EXPECT_EQ(p.error, "") << line;
  EXPECT_EQ(p.events.size(), 1u) << line;
  return p.events.empty() ? host::ScriptEvent{} : p.events[0];
}

// Times: whole milliseconds bare, anything else with three decimals, up to a day.
TEST(Recorder, TimesAreWrittenSoThatTheyReadBackToTheMicrosecond) {
  const struct {
    uint64_t micros;
    const char* text;
  } cases[] = {{0, "0"},
               {1, "0.001"},
               {10, "0.010"},
               {999, "0.999"},
               {1000, "1"},
               {1001, "1.001"},
               {1500, "1.500"},
               {14286, "14.286"},
               {86399999999, "86399999.999"},
               {86400000000, "86400000"}};
  host::ScriptEvent end;
  end.action = host::ScriptAction::End;
  for (const auto& c : cases) {
    const std::string line = host::ScriptLine(end, c.micros);
    EXPECT_EQ(line, std::string(c.text) + " end");
    EXPECT_EQ(ReadBack(line).micros, c.micros) << line;
  }
}

// Every event a recording holds reads back as the same event.
TEST(Recorder, EveryKindOfEventReadsBackAsItself) {
  std::vector<host::ScriptEvent> events;
  auto add = [&](host::ScriptAction a) -> host::ScriptEvent& {
    events.emplace_back();
    events.back().action = a;
    return events.back();
  };
  for (host::ScriptAction a : {host::ScriptAction::Key, host::ScriptAction::Down, host::ScriptAction::Up}) {
    for (int mods = 0; mods < 16; ++mods) {
      host::ScriptEvent& e = add(a);
      e.key.name = mods % 3 ? "F10" : "+";
      e.key.shift = mods & 1;
      e.key.ctrl = mods & 2;
      e.key.alt = mods & 4;
      e.key.altGr = mods & 8;
    }
  }
  // Every character a press can type, and the three that are no character.
  for (int typed = -3; typed <= 0xFF; ++typed) {
    host::ScriptEvent& e = add(host::ScriptAction::Down);
    e.key.name = "a";
    e.key.typed = typed;
  }
  for (int x : {0, 1, 32767}) {
    for (int b = 0; b < 4; ++b) {
      host::ScriptEvent& e = add(host::ScriptAction::Mouse);
      e.x = x;
      e.y = 32767 - x;
      e.left = b & 1;
      e.right = b & 2;
    }
  }
  for (int steps : {-32767, -1, 1, 32767}) add(host::ScriptAction::Wheel).x = steps;

  for (const host::ScriptEvent& e : events) {
    const std::string line = host::ScriptLine(e, 1234567);
    const host::ScriptEvent r = ReadBack(line);
    EXPECT_EQ(r.micros, 1234567u) << line;
    EXPECT_EQ(r.action, e.action) << line;
    EXPECT_EQ(r.key.name, e.key.name) << line;
    EXPECT_EQ(r.key.typed, e.key.typed) << line;
    EXPECT_EQ(r.key.shift, e.key.shift) << line;
    EXPECT_EQ(r.key.ctrl, e.key.ctrl) << line;
    EXPECT_EQ(r.key.alt, e.key.alt) << line;
    EXPECT_EQ(r.key.altGr, e.key.altGr) << line;
    EXPECT_EQ(r.x, e.x) << line;
    EXPECT_EQ(r.y, e.y) << line;
    EXPECT_EQ(r.left, e.left) << line;
    EXPECT_EQ(r.right, e.right) << line;
  }
  // A picture changes nothing in the run: the replay takes it as a comment.
  host::ScriptEvent shot;
  shot.action = host::ScriptAction::Shot;
  shot.file = "a.png";
  const host::ScriptParse p = host::ParseScript(host::ScriptLine(shot, 5000) + "\n");
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.events.empty());
}

}  // namespace
