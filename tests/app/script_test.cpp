// The host options and the input script language.
#include <gtest/gtest.h>

#include "host/core/host_options.h"
#include "host/core/script.h"

namespace host = modexkit::host;

namespace {

// ParseHostOptions returns an error text, empty on success, and fills the struct passed to it.
// Plain words may stand between the options: ":IDU:" follows --headless and "x" follows the value
// of --seed, yet both end up in programArgs in the order given, while 12, 7 and the file names are
// taken as option values.
TEST(HostOptions, HostOptionsAreTakenAndTheRestIsTheProgramsCommandLine) {
  host::HostOptions o;
  EXPECT_EQ(host::ParseHostOptions({"--headless", ":IDU:", "--frames", "12", "--seed", "7", "x",
                                    "--screenshot", "a.png", "--script", "s.txt", "--stats"},
                                   o),
            "");
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.stats);
  EXPECT_EQ(o.frames, 12);
  EXPECT_TRUE(o.seedSet);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{":IDU:", "x"}));
}

// Each call gets its own HostOptions, so a flag set by an earlier parse cannot satisfy a later
// check. The empty programArgs shows that the word "all" was consumed by --bench and not also
// passed on to the program.
TEST(HostOptions, BenchTakesAllAsItsOwnWordOnly) {
  host::HostOptions o;
  EXPECT_EQ(host::ParseHostOptions({"--bench", "all"}, o), "");
  EXPECT_TRUE(o.bench && o.benchAll);
  EXPECT_TRUE(o.programArgs.empty());
  host::HostOptions plain;
  EXPECT_EQ(host::ParseHostOptions({"--bench"}, plain), "");
  EXPECT_TRUE(plain.bench && !plain.benchAll);
  // Anything else after --bench is still a program argument, which the benchmark refuses.
  host::HostOptions other;
  EXPECT_NE(host::ParseHostOptions({"--bench", "ALL"}, other), "");
}

TEST(HostOptions, ScaleTakesFitOrInteger) {
  host::HostOptions fit, integer, none;
  EXPECT_EQ(host::ParseHostOptions({"--scale", "fit"}, fit), "");
  EXPECT_TRUE(fit.scaleSet && !fit.integerScale);
  EXPECT_EQ(host::ParseHostOptions({"--scale", "integer", "x"}, integer), "");
  EXPECT_TRUE(integer.scaleSet && integer.integerScale);
  EXPECT_EQ(integer.programArgs, (std::vector<std::string>{"x"}));
  EXPECT_EQ(host::ParseHostOptions({}, none), "");
  // Without --scale both flags stay false. scaleSet is what tells "not given" from "fit", since
  // integerScale is false for both.
  EXPECT_FALSE(none.scaleSet || none.integerScale);
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--scale"}, {"--scale", ""}, {"--scale", "Integer"}, {"--scale", "2"},
                                             {"--bench", "--scale", "fit"}, {"--modes", "--scale", "integer"}}) {
    host::HostOptions o;
    const std::string said = host::ParseHostOptions(bad, o);
    EXPECT_NE(said, "") << bad.back();
    // The wording is pinned only where --scale itself has a missing or wrong value. In the lists
    // starting with --bench or --modes the value is good and the combination is refused, so any
    // error text will do there.
    if (bad[0] == "--scale") {
      EXPECT_EQ(said, "--scale takes fit or integer");
    }
  }
}

// The values sit at the edges of what is accepted: a missing one, zero, a negative, digits with a
// letter after them, and 4294967296, which is one more than a 32-bit seed can hold.
TEST(HostOptions, BadOptionsAndValuesAreErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"},
      {"--frames", "0"},
      {"--frames", "-3"},
      {"--frames", "12x"},
      {"--seed", "4294967296"},
      {"--seed"},
      {"--script"},
      {"--screenshot", ""},
      {"--colour"},
      {"--"},
      // The listing and the benchmark would drop these silently.
      {"--bench", "--script", "s.txt"},
      {"--bench", "--frames", "5"},
      {"--bench", "--screenshot", "a.png"},
      {"--modes", "--script", "s.txt"},
      {"--modes", "--frames", "5"},
      {"--modes", "--screenshot", "a.png"},
      {"--modes", "--seed", "3"},
      {"--bench", ":IDU:"},
      {"--modes", "--bench"},
      {"--bench", "--record", "r.txt"},
      {"--headless", "--record"},
      {"--bench", "--audio", "a.wav"},
      {"--modes", "--audio", "a.wav"},
      {"--headless", "--audio"},
      {"--bench", "--record", "r.txt"},
      {"--headless", "--record"},
      {"--bench", "all", "--frames", "5"},
      {"--bench", "all", "all"},
      {"--stats=3"},
      {"--stats=1"},
      {"--bench", "--stats"},
      {"--modes", "--stats"},
  };
  for (const auto& args : bad) {
    host::HostOptions o;
    // The second word is added to the failure message only when there is one, because lists such
    // as {"--frames"} have no args[1].
    EXPECT_NE(host::ParseHostOptions(args, o), "") << args[0] << (args.size() > 1 ? " " + args[1] : "");
  }
}

TEST(Script, EventsOfEveryKindParseInTimeOrder) {
  // The 500 line stands before the earlier ones on purpose: events come out sorted by time, not in
  // file order. The two lines at 100 and the two at 400 keep their written order, so a press stays
  // ahead of its release.
  const host::ScriptParse p = host::ParseScript(
      "# a comment line\n"
      "\n"
      "500 key F10   # trailing comment\n"
      "100 down Shift+Ctrl+a\n"
      "100 up a\n"
      "200 mouse 10 20 both\n"
      "250 mouse 3 4\n"
      "300 shot out/a.png\n"
      "400 key Shift++\n"
      "400 key kp*\n"
      "410 key \xC3\x9F\n"
      "420 key #\n");
  ASSERT_EQ(p.error, "");
  // Twelve lines less the comment and the blank one leave ten events. This is an ASSERT because
  // the checks below index up to events[9].
  ASSERT_EQ(p.events.size(), 10u);
  const host::ScriptEvent& down = p.events[0];
  EXPECT_EQ(down.action, host::ScriptAction::Down);
  EXPECT_EQ(down.key.name, "a");
  // Modifiers written before a key become flags on that one event, not events of their own.
  EXPECT_TRUE(down.key.shift && down.key.ctrl && !down.key.alt && !down.key.altGr);
  EXPECT_EQ(p.events[1].action, host::ScriptAction::Up);
  EXPECT_EQ(p.events[2].action, host::ScriptAction::Mouse);
  EXPECT_TRUE(p.events[2].left && p.events[2].right);
  EXPECT_EQ(p.events[2].x, 10);
  EXPECT_EQ(p.events[2].y, 20);
  // A mouse line without a button word means that no button is held.
  EXPECT_FALSE(p.events[3].left || p.events[3].right);
  EXPECT_EQ(p.events[4].file, "out/a.png");
  // In "Shift++" the first plus joins the modifier and the second is the key itself.
  EXPECT_EQ(p.events[5].key.name, "+");
  EXPECT_TRUE(p.events[5].key.shift);
  // Key names match in either case and are stored in one spelling, so "kp*" reads back as "KP*".
  EXPECT_EQ(p.events[6].key.name, "KP*");
  EXPECT_EQ(p.events[7].key.name, "\xC3\x9F");
  // A # standing where the key name belongs is the key, whereas the one after F10 starts a
  // comment.
  EXPECT_EQ(p.events[8].key.name, "#");
  EXPECT_EQ(p.events[9].micros, 500000u);
  EXPECT_EQ(p.events[9].key.name, "F10");
  EXPECT_EQ(p.events[9].line, 3);
}

TEST(Script, AMalformedLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 key a\nsoon key b\n", "line 2:"},
      {"100 jump\n", "line 1:"},
      {"100\n", "line 1:"},
      {"1 key\n", "line 1:"},
      {"1 key ab\n", "line 1:"},
      {"1 key Hyper+a\n", "line 1:"},
      {"1 mouse 10\n", "line 1:"},
      {"1 mouse 10 x\n", "line 1:"},
      {"1 mouse 10 10 middle\n", "line 1:"},
      {"1 shot\n", "line 1:"},
      {"#\n\n1 key a b\n", "line 3:"},
      {"-5 key a\n", "line 1:"},
      // Keys the German keyboard cannot type, and text that is not text.
      {"1 key a\n2 key \xE2\x82\xAC\n", "line 2:"},  // the euro sign: not in code page 437
      {"1 key \xE4\xB8\xAD\n", "line 1:"},           // a Chinese character
      {"1 key \x01\n", "line 1:"},                   // a control character as the key
      {"1 key Shift+\x7F\n", "line 1:"},
      {"1 key \xC1\xAF\n", "line 1:"},                // overlong 'o'
      {"1 key \xE0\x80\xAF\n", "line 1:"},            // overlong '/'
      {"1 key \xED\xA0\x80\n", "line 1:"},            // a surrogate
      {"1 key \xF4\x90\x80\x80\n", "line 1:"},        // past U+10FFFF
      {"1 key \xC3\n", "line 1:"},                    // cut short
      {"1 key a # caf\xE9 in Latin-1\n", "line 1:"},  // not UTF-8, even in a comment
      {"1 key a\n2 shot a\x1B[2J.png\n", "line 2:"},  // an escape sequence in a file name
  };
  for (const Case& c : cases) {
    const host::ScriptParse p = host::ParseScript(c.text);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the line number.
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << " -> " << p.error;
    // One bad line discards the whole script: in the first case the good "100 key a" before it
    // yields no event either.
    EXPECT_TRUE(p.events.empty());
  }
}

TEST(Script, ANulByteAnywhereMakesTheLineMalformed) {
  // The lengths are given because a string built from the pointer alone would end at the NUL: the
  // second text would have 10 characters instead of 12 and lose the byte under test. The three
  // texts put it after a key name, in place of the action and inside a comment.
  for (const std::string& text : {std::string("1 key a\n2 key b\0 # x\n", 19),
                                  std::string("1 key a\n2 \0\n", 12), std::string("1 key a\n# \0\n", 12)}) {
    const host::ScriptParse p = host::ParseScript(text);
    EXPECT_EQ(p.error.rfind("line 2:", 0), 0u) << p.error;
    EXPECT_TRUE(p.events.empty());
  }
}

TEST(Script, ErrorLinesQuoteOnlyAShortPieceOfABadToken) {
  // About a million characters, tried in turn as key name, time, action, button word and the tail
  // of a key with control characters.
  const std::string huge(1 << 20, 'x');
  for (const std::string& text : {"1 key " + huge + "\n", huge + " key a\n", "1 " + huge + "\n",
                                  "1 mouse 1 1 " + huge + "\n", "1 key \x01\x02" + huge + "\n"}) {
    const host::ScriptParse p = host::ParseScript(text);
    EXPECT_EQ(p.error.rfind("line 1:", 0), 0u) << p.error.substr(0, 80);
    EXPECT_LT(p.error.size(), 120u) << p.error.substr(0, 80);
    // The cast matters where char is signed: a byte from 0x80 up would otherwise compare as
    // negative and fail.
    for (char c : p.error) EXPECT_GE(uint8_t(c), 0x20) << "raw control character in the message";
  }
}

TEST(Script, ABadTokenShowsWhatCannotBeSeenEscaped) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x9B2J" written in one piece would read the 2 as part of the escape.
  struct Case {
    const char* text;
    // The doubled backslashes mean that the message holds the visible characters \xC2, not the
    // byte itself.
    const char* shown;
  } cases[] = {
      {"1 key \xC2\x9B"
       "2J\n",
       "\"\\xC2\\x9B"
       "2J\""},  // C1 CSI
      {"1 key a\xE2\x80\xAE"
       "b\n",
       "\"a\\xE2\\x80\\xAE"
       "b\""},                                          // right-to-left override
      {"1 key \xE2\x80\x8B\n", "\"\\xE2\\x80\\x8B\""},  // zero-width space
      {"1 key a\n\xEF\xBB\xBF"
       "2 key b\n",
       "line 2: \"\\xEF\\xBB\\xBF"
       "2\""},  // a mark after the start
  };
  for (const Case& c : cases) {
    const host::ScriptParse p = host::ParseScript(c.text);
    EXPECT_NE(p.error.find(c.shown), std::string::npos) << p.error;
  }
  // At the very start the mark is skipped, and the lines keep their numbers.
  const host::ScriptParse bom = host::ParseScript(
      "\xEF\xBB\xBF"
      "1 key a\n2 jump\n");
  EXPECT_EQ(bom.error.rfind("line 2:", 0), 0u) << bom.error;
  const host::ScriptParse ok = host::ParseScript(
      "\xEF\xBB\xBF"
      "1 key a\n");
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.events.size(), 1u);
}

TEST(Script, CharactersOfTheLayoutAndComposedLettersStillParse) {
  // German keys, a character the layout types with AltGr, and one composed from a dead key.
  const host::ScriptParse p =
      host::ParseScript("1 key \xC3\xBC\n2 key @\n3 key \xC3\xA9\n4 key \xC2\xB5 # \xC3\xA4\n");
  // The last line also has a two-byte letter in its comment, which is accepted because it is valid
  // UTF-8.
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.events.size(), 4u);
}

TEST(Script, FractionalTimesAndTheSettingsOfTheStart) {
  const host::ScriptParse p =
      host::ParseScript("0 seed 4294967295\n0 clock 23:59:59.99\n14.286 key a\n28.5 mouse 1 2\n100.07 end\n");
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.seedSet);
  EXPECT_EQ(p.seed, 4294967295u);
  EXPECT_TRUE(p.clockSet);
  // The clock counts hundredths of a second since midnight: 23:59:59.99 is 86399 * 100 + 99 =
  // 8639999, the last value of a day.
  EXPECT_EQ(p.clock, 8639999u);
  // Five lines give three events, as seed and clock are settings kept outside the list.
  ASSERT_EQ(p.events.size(), 3u);
  // Times are milliseconds with up to three decimals, held as whole microseconds: 14.286 becomes
  // 14286. A fourth decimal, as in 1.2345 below, is an error.
  EXPECT_EQ(p.events[0].micros, 14286u);
  EXPECT_EQ(p.events[1].micros, 28500u);
  EXPECT_EQ(p.events[2].micros, 100070u);
  EXPECT_EQ(p.events[2].action, host::ScriptAction::End);
  // Seed and clock are accepted at time 0, so "5 seed 1" fails although its value is fine. Clock
  // fields need two digits, which rules out "1:00:00.00".
  for (const char* bad : {"1.2345 key a\n", "1. key a\n", ".5 key a\n", "1.-5 key a\n", "+1 key a\n",
                          "5 seed 1\n", "0 seed -1\n", "0 seed 4294967296\n", "0 clock 24:00:00.00\n",
                          "0 clock 1:00:00.00\n", "0 clock 10:00:00.00x\n", "1 end now\n"}) {
    const host::ScriptParse b = host::ParseScript(bad);
    EXPECT_EQ(b.error.rfind("line 1:", 0), 0u) << bad << " -> " << b.error;
  }
}

TEST(Script, KeysCanCarryTheCharacterTheyTypeAndTheWheelTurns) {
  const host::ScriptParse p =
      host::ParseScript("1 down z=y\n2 down ^=\n3 down a=^Z\n4 down #=#\n5 wheel -3\n6 up z\n");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.events.size(), 6u);
  EXPECT_EQ(p.events[0].key.name, "z");
  EXPECT_EQ(p.events[0].key.typed, 'y');
  EXPECT_EQ(p.events[1].key.name, "^");
  EXPECT_EQ(p.events[1].key.typed, -2);  // types nothing, as a dead key
  // A caret and a capital letter stand for a control character: Z is the 26th letter, hence 26.
  // The lower-case "^z" is refused below.
  EXPECT_EQ(p.events[2].key.typed, 26);
  EXPECT_EQ(p.events[3].key.typed, '#');
  EXPECT_EQ(p.events[4].action, host::ScriptAction::Wheel);
  // A wheel event carries its signed turn in x, the field that mouse events use for the position.
  EXPECT_EQ(p.events[4].x, -3);
  // Without an "=" part the key is marked as typing whatever the layout gives, which differs from
  // the -2 of an empty one.
  EXPECT_EQ(p.events[5].key.typed, host::kLayoutTypes);
  for (const char* bad : {"1 down a=\xE2\x82\xAC\n", "1 down a=^z\n", "1 down a=xy\n", "1 wheel\n",
                          "1 wheel 99999\n", "1 wheel up\n"}) {
    const host::ScriptParse b = host::ParseScript(bad);
    EXPECT_EQ(b.error.rfind("line 1:", 0), 0u) << bad << " -> " << b.error;
  }
}

}  // namespace
