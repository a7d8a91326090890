// The host options and the input script language.
#include <gtest/gtest.h>

#include "app/host_options.h"
#include "app/script.h"

namespace {

TEST(HostOptions, HostOptionsAreTakenAndTheRestIsTheProgramsCommandLine) {
  q7::HostOptions o;
  EXPECT_EQ(q7::ParseHostOptions({"--headless", ":IDU:", "--frames", "12", "--seed", "7", "x",
                                  "--screenshot", "a.png", "--script", "s.txt"},
                                 o),
            "");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 12);
  EXPECT_TRUE(o.seedSet);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.programArgs, (std::vector<std::string>{":IDU:", "x"}));
}

TEST(HostOptions, BadOptionsAndValuesAreErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "0"}, {"--frames", "-3"}, {"--frames", "12x"}, {"--seed", "4294967296"},
      {"--seed"},   {"--script"},      {"--screenshot", ""}, {"--colour"},      {"--"},
  };
  for (const auto& args : bad) {
    q7::HostOptions o;
    EXPECT_NE(q7::ParseHostOptions(args, o), "") << args[0] << (args.size() > 1 ? " " + args[1] : "");
  }
}

TEST(Script, EventsOfEveryKindParseInTimeOrder) {
  const q7::ScriptParse p = q7::ParseScript(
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
  ASSERT_EQ(p.events.size(), 10u);
  const q7::ScriptEvent& down = p.events[0];
  EXPECT_EQ(down.action, q7::ScriptAction::Down);
  EXPECT_EQ(down.key.name, "a");
  EXPECT_TRUE(down.key.shift && down.key.ctrl && !down.key.alt && !down.key.altGr);
  EXPECT_EQ(p.events[1].action, q7::ScriptAction::Up);
  EXPECT_EQ(p.events[2].action, q7::ScriptAction::Mouse);
  EXPECT_TRUE(p.events[2].left && p.events[2].right);
  EXPECT_EQ(p.events[2].x, 10);
  EXPECT_EQ(p.events[2].y, 20);
  EXPECT_FALSE(p.events[3].left || p.events[3].right);
  EXPECT_EQ(p.events[4].file, "out/a.png");
  EXPECT_EQ(p.events[5].key.name, "+");
  EXPECT_TRUE(p.events[5].key.shift);
  EXPECT_EQ(p.events[6].key.name, "KP*");
  EXPECT_EQ(p.events[7].key.name, "\xC3\x9F");
  EXPECT_EQ(p.events[8].key.name, "#");
  EXPECT_EQ(p.events[9].ms, 500u);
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
  };
  for (const Case& c : cases) {
    const q7::ScriptParse p = q7::ParseScript(c.text);
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << " -> " << p.error;
    EXPECT_TRUE(p.events.empty());
  }
}

}  // namespace
