// Scripted headless sessions of the real program, checked on its PNG screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/content.h"
#include "app/q7.h"
#include "demo_start.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "scripted_run.h"

namespace {

const uint32_t kGrey = DefaultColour(7), kDark = DefaultColour(8), kWhite = DefaultColour(15),
               kBlack = DefaultColour(0);

// The content as the program builds it, for the colours of block images.
struct Reference {
  uint8_t palette[768];
  uint8_t blocks[65536];
  uint8_t maps[32768];
  Reference() {
    StartDemoContent();
    std::memcpy(palette, q7::Palette(), sizeof palette);
    std::memcpy(blocks, platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0)), sizeof blocks);
    std::memcpy(maps, platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0)), sizeof maps);
    StopDemo();
  }
  // What the scan-out shows for colour v: the palette goes to the DAC as 6-bit values.
  uint32_t Colour(uint8_t v) const {
    auto w = [](uint8_t c) { return uint32_t(((c >> 2) << 2) | (c >> 6)); };
    return w(palette[v * 3]) << 16 | w(palette[v * 3 + 1]) << 8 | w(palette[v * 3 + 2]);
  }
  // Pixels of the 16x16 area at (x0, y0) that do not show block b.
  int BlockMismatches(const RgbImage& img, int b, int x0, int y0) const {
    int bad = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) bad += img.At(x0 + x, y0 + y) != Colour(blocks[b * 256 + y * 16 + x]);
    return bad;
  }
  uint8_t Map(int plane, int col, int row) const { return maps[plane * 8192 + col * 8 + row]; }
};

const Reference& Ref() {
  static const Reference* r = new Reference();
  return *r;
}

// The panel's four lines; the last ends with the page's number.
std::string PanelText(int line, int page) {
  switch (line) {
    case 0:
      return "\x18\x19\x1B\x1A to control speed,  R = \"reverse\"";
    case 1:
      return "\xC4\xC4\xBF"
             "1,2 = toggle 1/2 planes or full 4";
    case 2:
      return "  \xB3"
             "page\x18/page\x19 = change screen size";
    default:
      return "  \xB3"
             "ESC = quit,  HOME = home       page#" +
             std::string(1, char('0' + page));
  }
}

// The help screen's 25 lines, drawn padded with spaces to 40 characters.
std::string HelpText(int line) {
  static const char* const lines[25] = {
      "TORVEL09 TEST PROGRAM - KEYBOARD HELP: ",
      "",
      "F1..F10=try modes  M=random mode",
      "0=smallest mode  9=biggest mode",
      "X/Y=mirror sprite  S=toggle interpolation",
      "F=fix sprite  ,/.=change sprite spinning",
      "G/H=change sprite size",
      "BACKSPACE=toggle sprites ON/OFF",
      "ABCD=select block design",
      "CURSOR=change moving direction",
      "PAGE UP/DOWN=change screen size",
      "POS1=stop at upper left level position",
      "END=stop level moving at this position",
      "V=vertical retrace timing ON/OFF",
      "",
      "MOUSE:",
      "click at block=inc/dec actual block",
      "leftclick into level=set actual block",
      "rightclick into level=get block",
      " (SHIFT/CTRL/ALT while clicking into",
      "  LEVEL for plane #2,#3 and #4)",
      "+/- inc/dec actual block",
      "",
      "ESC=QUIT,              ^ =this help",
      "",
  };
  std::string s = lines[line];
  if (s.size() < 40) s.resize(40, ' ');
  return s;
}

// Checks the four help lines of the panel (left of x = 16 the actual block may cover them).
// With page -1 the page is the one the picture names.
void ExpectPanel(const RgbImage& img, int page, const std::string& where) {
  const int h = img.height;
  if (page < 0) {
    const std::string digit = ReadText(img, 8 * 39, h - 7, 1, kDark, kGrey);
    ASSERT_TRUE(digit[0] >= '0' && digit[0] <= '9') << where << ": no page number";
    page = digit[0] - '0';
  }
  for (int line = 0; line < 4; ++line) {
    const std::string text = PanelText(line, page);
    const int y = h - 31 + 8 * line;
    int bad = 0;
    for (int py = y; py < y + 8 && py < h; ++py)
      for (int px = line == 0 ? 0 : 16; px < int(8 * text.size()); ++px) {
        const bool glyph = GlyphPixel(text, 0, y, int(8 * text.size()), 8, px, py);
        bad += img.At(px, py) != (glyph ? kDark : kGrey);
      }
    EXPECT_EQ(bad, 0) << where << ": panel line " << line + 1;
  }
}

// The status line "x:" n "│" or "|" "y:" n, read back from the picture.
struct Status {
  bool ok = false;
  int x = 0, y = 0;
  char sep = 0;
};
Status ReadStatus(const RgbImage& img) {
  const std::string s = ReadText(img, 1, img.height - 39, 17, kBlack, kGrey);
  Status st;
  if (s.size() != 17 || s.substr(0, 2) != "x:" || s.substr(9, 2) != "y:") return st;
  st.sep = s[8];
  st.ok = std::sscanf(s.substr(2, 6).c_str(), "%d", &st.x) == 1 &&
          std::sscanf(s.substr(11, 6).c_str(), "%d", &st.y) == 1;
  char expect[32];
  std::snprintf(expect, sizeof expect, "x:%6d%cy:%6d", st.x, st.sep, st.y);
  st.ok = st.ok && s == expect;
  return st;
}

TEST(Session, PanelShowsItsLinesAndTheNumberOfEachPage) {
  std::string script = "50 mouse 150 60\n200 key F10\n300 mouse 150 60\n";
  for (int i = 0; i < 8; ++i)
    script += std::to_string(3000 + 9 * i) + " shot {dir}p" + std::to_string(i) + ".png\n";
  ScriptedRun r = RunScript(script);
  ASSERT_EQ(r.run.exitCode, 0);
  bool seen[2] = {false, false};
  for (int i = 0; i < 8; ++i) {
    const RgbImage img = r.Shot("p" + std::to_string(i) + ".png");
    ASSERT_EQ(img.width, 400);
    ASSERT_EQ(img.height, 300);
    // The last character of line 4 is the page's number: whichever page is shown, its panel
    // must be whole and name it.
    const std::string digit = ReadText(img, 8 * 39, img.height - 7, 1, kDark, kGrey);
    ASSERT_TRUE(digit == "0" || digit == "1") << i << ": " << digit;
    seen[digit[0] - '0'] = true;
    ExpectPanel(img, digit[0] - '0', "shot " + std::to_string(i));
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "both pages of 400x300 take turns";
}

TEST(Session, StatusLineShowsTheScrollPosition) {
  ScriptedRun r = RunScript(
      "50 mouse 150 60\n"
      "1000 key End\n"
      "1200 shot {dir}end.png\n"
      "1300 key V\n"
      "1500 shot {dir}v.png\n"
      "1600 key Home\n"
      "1800 shot {dir}home.png\n");
  ASSERT_EQ(r.run.exitCode, 0);
  // Stopped after n frames of the start speed (4, 1): x = 4y.
  const Status end = ReadStatus(r.Shot("end.png"));
  ASSERT_TRUE(end.ok);
  EXPECT_EQ(end.sep, char(179));
  EXPECT_GT(end.y, 10);
  EXPECT_EQ(end.x, 4 * end.y);
  // V: no retrace wait, the separator becomes "|"; the position stays.
  const Status v = ReadStatus(r.Shot("v.png"));
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.sep, '|');
  EXPECT_EQ(v.x, end.x);
  EXPECT_EQ(v.y, end.y);
  const Status home = ReadStatus(r.Shot("home.png"));
  ASSERT_TRUE(home.ok);
  EXPECT_EQ(home.x, 0);
  EXPECT_EQ(home.y, 0);
}

TEST(Session, PageDownInsetsTheViewInASunkenFrame) {
  ScriptedRun r = RunScript(
      "50 mouse 150 60\n"
      "3500 key PageDown\n3550 key PageDown\n3600 key PageDown\n"
      "4000 shot {dir}inset3.png\n"
      "4100 key PageUp\n4150 key PageUp\n"
      "4500 shot {dir}inset1.png\n");
  ASSERT_EQ(r.run.exitCode, 0);
  for (int n : {3, 1}) {
    const RgbImage img = r.Shot("inset" + std::to_string(n) + ".png");
    ASSERT_EQ(img.width, 320);
    const int w = img.width, v = img.height - 40;
    int bad = 0;
    // Dark top and left, light bottom and right; each later edge covers the corner it meets.
    for (int x = n - 1; x < w - n; ++x) bad += img.At(x, n - 1) != kDark;    // top
    for (int x = n; x <= w - n; ++x) bad += img.At(x, v - n) != kWhite;      // bottom
    for (int y = n - 1; y <= v - n; ++y) bad += img.At(n - 1, y) != kDark;   // left
    for (int y = n - 1; y <= v - n; ++y) bad += img.At(w - n, y) != kWhite;  // right
    for (int y = 0; y < v; ++y)
      for (int x = 0; x < w; ++x)
        if (x < n - 1 || x > w - n || y < n - 1 || y > v - n) bad += img.At(x, y) != kGrey;  // margin
    EXPECT_EQ(bad, 0) << "inset " << n;
    ExpectPanel(img, -1, "inset");
  }
}

TEST(Session, BannersNameTheModeTheSpriteRoutineAndTheEngine) {
  struct Case {
    const char* keys;
    const char* text;
    int width, height;
  } cases[] = {
      {"200 key F10\n", "400x300", 400, 300},
      {"200 key n\n", "old sprite routine", 320, 200},
      {"200 key n\n300 key n\n", "new sprite routine", 320, 200},
      {"200 key s\n", "Engine #2", 320, 200},
      {"200 key s\n300 key s\n", "Engine #1", 320, 200},
  };
  for (const Case& c : cases) {
    ScriptedRun r = RunScript(std::string("50 mouse 150 100\n") + c.keys + "600 shot {dir}b.png\n");
    ASSERT_EQ(r.run.exitCode, 0) << c.text;
    const RgbImage img = r.Shot("b.png");
    ASSERT_EQ(img.width, c.width) << c.text;
    const std::string text = c.text;
    const int cw = std::max(8, c.width / 40), ch = std::max(8, c.height / 25);
    const int boxW = cw * int(text.size());
    // White glyphs at (20, 20), their black shadow one pixel lower and to the right.
    EXPECT_EQ(TextMismatches(img, text, 20, 20, boxW, ch, kWhite, -1), 0) << c.text;
    int shadowBad = 0, glyphs = 0;
    for (int y = 21; y < 21 + ch; ++y)
      for (int x = 21; x < 21 + boxW; ++x) {
        if (!GlyphPixel(text, 21, 21, boxW, ch, x, y)) continue;
        const bool white = y < 20 + ch && x < 20 + boxW && GlyphPixel(text, 20, 20, boxW, ch, x, y);
        shadowBad += img.At(x, y) != (white ? kWhite : kBlack);
        ++glyphs;
      }
    EXPECT_GT(glyphs, 20) << c.text;
    EXPECT_EQ(shadowBad, 0) << c.text;
  }
}

TEST(Session, AnExpiringBannerLeavesNothingInTheMarginUnderThePointer) {
  // Inset 24: the margin covers rows 0..22, the banner at (20, 20) reaches into it, and the
  // pointer rests there while the start-up banner runs out (54 ticks, some 3 seconds).
  std::string script = "50 mouse 40 8\n";
  for (int i = 0; i < 24; ++i) script += std::to_string(100 + 25 * i) + " key PageDown\n";
  // Shots closer together than a frame: each of the four pages is seen.
  script += "4000 mouse 150 60\n";
  for (int i = 0; i < 12; ++i)
    script += std::to_string(4400 + 7 * i) + " shot {dir}after" + std::to_string(i) + ".png\n";
  ScriptedRun r = RunScript(script);
  ASSERT_EQ(r.run.exitCode, 0);
  std::set<std::string> pages;
  for (int i = 0; i < 12; ++i) {
    const RgbImage img = r.Shot("after" + std::to_string(i) + ".png");
    ASSERT_EQ(img.width, 320);
    pages.insert(ReadText(img, 8 * 39, img.height - 7, 1, kDark, kGrey));
    int bad = 0;
    for (int y = 0; y <= 22; ++y)
      for (int x = 0; x < img.width; ++x) bad += img.At(x, y) != kGrey;
    EXPECT_EQ(bad, 0) << "margin pixels that are not grey, shot " << i;
  }
  EXPECT_EQ(pages, (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST(Session, ScriptKeysActExactlyAsWritten) {
  struct Case {
    const char* script;
    int width;  // the mode the last shot shows; 0: the run must still be going
  } cases[] = {
      // The Shift of the first key must be gone when F10 acts: F10 sets 400x300, Shift+F10
      // would only toggle a sprite flag.
      {"100 key Shift+a\n110 key F10\n", 400},
      {"100 key Shift+a\n100 key F10\n", 400},
      // Ctrl still held would type u-umlaut as Escape and end the run.
      {"100 key Ctrl+.\n120 key \xC3\xBC\n", 320},
  };
  for (const Case& c : cases) {
    ScriptedRun r = RunScript(std::string("50 mouse 150 60\n") + c.script + "800 shot {dir}s.png\n");
    ASSERT_EQ(r.run.exitCode, 0) << c.script;
    EXPECT_EQ(r.Shot("s.png").width, c.width) << c.script;
  }
}

TEST(Session, HelpScreenStripesAndReturnToTheModeBefore) {
  ScriptedRun r = RunScript(
      "50 mouse 150 60\n"
      "200 key F10\n"
      "500 key ^\n"
      "700 shot {dir}help.png\n"
      "900 key x\n"
      "1200 mouse 150 60\n"
      "1500 shot {dir}after.png\n");
  ASSERT_EQ(r.run.exitCode, 0);
  const RgbImage help = r.Shot("help.png");
  ASSERT_EQ(help.width, 320);
  ASSERT_EQ(help.height, 200);
  for (int line = 0; line < 25; ++line) {
    const std::string text = HelpText(line);
    EXPECT_EQ(TextMismatches(help, text, 0, 8 * line, int(8 * text.size()), 8, DefaultColour(20),
                             DefaultColour(24 + line % 2)),
              0)
        << "help line " << line;
  }
  const RgbImage after = r.Shot("after.png");
  ASSERT_EQ(after.width, 400);
  ASSERT_EQ(after.height, 300);
  ExpectPanel(after, ReadText(after, 8 * 39, 293, 1, kDark, kGrey) == "1" ? 1 : 0, "after help");
}

TEST(Session, ActualBlockFollowsPlusAndMinusAndThePointerLeavesNoTrace) {
  // The pointer sits on the actual block while + changes it: no trace of it may remain.
  ScriptedRun r = RunScript(
      "50 mouse 4 188\n"
      "500 key +\n"
      "600 mouse 150 60\n"
      "800 shot {dir}b16.png\n"
      "900 key +\n1000 key Shift++\n"
      "1200 shot {dir}b33.png\n"
      "1300 key -\n1400 key Shift+-\n1450 key Shift+-\n"
      "1700 shot {dir}b0.png\n"
      "1800 key -\n"
      "2000 shot {dir}b255.png\n");
  ASSERT_EQ(r.run.exitCode, 0);
  for (int b : {16, 33, 0, 255}) {
    const RgbImage img = r.Shot("b" + std::to_string(b) + ".png");
    ASSERT_TRUE(img.Valid());
    EXPECT_EQ(Ref().BlockMismatches(img, b, 0, img.height - 16), 0) << "block " << b;
    ExpectPanel(img, -1, "block " + std::to_string(b));
  }
}

TEST(Session, MouseSetsAndPicksBlocksOnEachPlane) {
  // f of the BIOS flags picks the plane: nothing 0, Shift 1, Ctrl 2, Alt 3.
  const char* modifier[4] = {nullptr, "Shift", "Ctrl", "Alt"};
  for (int k = 0; k < 4; ++k) {
    // A cell holding a block v (not 0, not the actual block, 16 after "+") and another
    // holding u != v.
    int pc = -1, pr = -1, sc = -1, sr = -1;
    for (int col = 0; col < 20 && pc < 0; ++col)
      for (int row = 0; row < 8 && pc < 0; ++row) {
        const uint8_t v = Ref().Map(k, col, row);
        if (v != 0 && v != 16) pc = col, pr = row;
      }
    ASSERT_GE(pc, 0);
    const uint8_t v = Ref().Map(k, pc, pr);
    for (int col = 19; col >= 0 && sc < 0; --col)
      for (int row = 7; row >= 0 && sc < 0; --row)
        if (Ref().Map(k, col, row) != v) sc = col, sr = row;
    ASSERT_GE(sc, 0);
    auto at = [](int c, int rw) { return std::to_string(c * 16 + 8) + " " + std::to_string(rw * 16 + 8); };
    std::string script =
        "50 mouse 150 60\n"
        "100 key Backspace\n"  // sprites off: nothing covers the level
        "150 key Home\n"
        "180 key +\n";
    for (int i = 0; i <= k; ++i) script += std::to_string(250 + 20 * i) + " key KP*\n";  // plane k alone
    const std::string down = modifier[k] ? std::string("400 down ") + modifier[k] + "\n" : "";
    const std::string up = modifier[k] ? std::string("1300 up ") + modifier[k] + "\n" : "";
    script += down + "500 mouse " + at(pc, pr) +
              " right\n"
              "600 mouse " +
              at(pc, pr) +
              " none\n"
              "800 mouse " +
              at(sc, sr) +
              " left\n"
              "900 mouse " +
              at(sc, sr) + " none\n" + up +
              "1400 mouse 300 150\n"
              "1800 shot {dir}s.png\n";
    ScriptedRun r = RunScript(script);
    ASSERT_EQ(r.run.exitCode, 0) << "plane " << k;
    const RgbImage img = r.Shot("s.png");
    ASSERT_TRUE(img.Valid());
    // The pick made v the actual block; the set put v into the other cell of plane k, which
    // the single-plane view draws at its 16-pixel cell.
    EXPECT_EQ(Ref().BlockMismatches(img, v, 0, img.height - 16), 0)
        << "plane " << k << " picked block " << int(v);
    EXPECT_EQ(Ref().BlockMismatches(img, v, sc * 16, sr * 16), 0)
        << "plane " << k << " set cell " << sc << "," << sr;
    EXPECT_NE(Ref().BlockMismatches(img, Ref().Map(k, sc, sr), sc * 16, sr * 16), 0) << "plane " << k;
  }
}

TEST(Session, EscapeOnTheFirstFrameShowsThatFrameAndEndsWithZero) {
  ScriptedRun r = RunScript("0 mouse 150 60\n0 key Escape\n", {"--screenshot", "{dir}last.png"});
  ASSERT_EQ(r.run.exitCode, 0);
  const RgbImage img = r.Shot("last.png");
  ASSERT_EQ(img.width, 320);
  const Status st = ReadStatus(img);
  ASSERT_TRUE(st.ok);
  EXPECT_EQ(st.x, 0);
  EXPECT_EQ(st.y, 0);
  ExpectPanel(img, 1, "first frame");  // the first frame is drawn on page 1
}

TEST(Session, ARunEndsOneEmulatedSecondAfterTheLastEvent) {
  struct Case {
    const char* script;
    int seconds;
  } cases[] = {{"# no events at all\n", 1}, {"50 mouse 150 60\n2000 key F1\n", 3}};
  for (const Case& c : cases) {
    ScriptedRun r = RunScript(c.script, {"--screenshot", "{dir}last.png"});
    ASSERT_EQ(r.run.exitCode, 0) << c.script;
    // 70 frames a second at 320x200; the status line shows the position before the last step.
    const Status st = ReadStatus(r.Shot("last.png"));
    ASSERT_TRUE(st.ok) << c.script;
    EXPECT_NEAR(st.y, 70 * c.seconds, 3) << c.script;
  }
}

TEST(Session, FramesLimitEndsAfterExactlyThatManyFrames) {
  // With a script too: its last event ends the run one second later only where no --frames
  // says when (a second after 50 ms is frame 74 at 70 Hz).
  for (int n : {1, 10, 37, 73, 75, 150}) {
    ScriptedRun r =
        RunScript("50 mouse 150 60\n", {"--frames", std::to_string(n), "--screenshot", "{dir}last.png"});
    ASSERT_EQ(r.run.exitCode, 0);
    const Status st = ReadStatus(r.Shot("last.png"));
    ASSERT_TRUE(st.ok);
    EXPECT_EQ(st.y, n - 1);  // frame n shows the position after n - 1 steps of (4, 1)
    EXPECT_EQ(st.x, 4 * (n - 1));
  }
}

TEST(Session, AMalformedScriptDoesNotStartTheRun) {
  ScriptedRun r = RunScript("100 key F10\n200 wiggle\n", {"--screenshot", "{dir}never.png"});
  EXPECT_EQ(r.run.exitCode, 2);
  std::ifstream err(r.dir + "stderr.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_NE(line.find("line 2"), std::string::npos) << line;
  EXPECT_FALSE(r.Shot("never.png").Valid());
}

}  // namespace
