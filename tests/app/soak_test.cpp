// Thousands of frames of random keys, mouse moves and clicks through every mode: the program
// must neither crash, hang nor trip the sanitizers, and it must end through its exit path.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scripted_run.h"

namespace {

std::string RandomScript(uint32_t seed, int events) {
  static const std::vector<std::string> keys = {
      "F1",  "F2",   "F3",       "F4",    "F5",     "F6",       "F7",   "F8",  "F9",        "F10",
      "Up",  "Down", "Left",     "Right", "PageUp", "PageDown", "Home", "End", "Backspace", "KP*",
      "KP/", "+",    "-",        ",",     ".",      "0",        "9",    "1",   "2",         "a",
      "b",   "c",    "d",        "e",     "f",      "g",        "h",    "i",   "l",         "m",
      "n",   "o",    "p",        "q",     "r",      "s",        "v",    "w",   "x",         "y",
      "z",   "^",    "\xC3\x9F", "Enter", "Tab",    "Space"};
  static const char* const mods[] = {"", "", "", "Shift+", "Ctrl+", "Alt+"};
  static const char* const buttons[] = {"none", "none", "left", "right", "both"};
  std::mt19937 rng(seed);
  std::ostringstream s;
  uint64_t t = 100;
  // Every mode key once, early, so that each mode is run through.
  for (const char* k : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "0", "9", "m", "m"}) {
    s << t << " key " << k << "\n" << t + 40 << " mouse " << rng() % 400 << " " << rng() % 300 << " left\n";
    t += 150;
  }
  for (int i = 0; i < events; ++i) {
    t += 5 + rng() % 40;
    switch (rng() % 5) {
      case 0:
      case 1:
        s << t << " key " << mods[rng() % 6] << keys[rng() % keys.size()] << "\n";
        break;
      case 2:
        s << t << " down " << (rng() % 2 ? "Shift" : rng() % 2 ? "Ctrl" : "Alt") << "\n";
        s << t + 30 << " up Shift\n" << t + 30 << " up Ctrl\n" << t + 30 << " up Alt\n";
        break;
      default:
        s << t << " mouse " << rng() % 420 << " " << rng() % 620 << " " << buttons[rng() % 5] << "\n";
    }
  }
  s << t + 100 << " key x\n";  // leaves the help screen if the last key opened it
  return s.str();
}

TEST(Soak, RandomInputInEveryModeEndsCleanly) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    ScriptedRun r =
        RunScript(RandomScript(seed, 2500), {"--frames", "4000", "--screenshot", "{dir}last.png"});
    std::ifstream err(r.dir + "stderr.txt");
    std::stringstream ss;
    ss << err.rdbuf();
    EXPECT_EQ(r.run.exitCode, 0) << "seed " << seed << "\n" << ss.str().substr(0, 4000);
    EXPECT_EQ(ss.str().find("runtime error"), std::string::npos) << ss.str().substr(0, 4000);
    EXPECT_TRUE(r.Shot("last.png").Valid()) << "seed " << seed;
  }
}

}  // namespace
