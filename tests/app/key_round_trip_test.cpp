// Every key of a German and a US keyboard, alone, with Shift and with AltGr, typed into a real
// window as X events: the recording names each key and, where the layout typed another
// character than the headless German keyboard would, that character; replayed headless it
// hands the program the same keystrokes and keyboard flags, frame for frame.
//
// Each layout gets an X server of its own whose keymap is that layout from the start: the
// Debian X server compiles its default keymap again after every change that setxkbmap asks
// for, so a layout switched at run time does not stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "x_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorded key lines ("down q", "up Shift"), without their times.
std::vector<std::string> KeyLines(const fs::path& recording) {
  std::string text = ReadText(recording);
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // whole lines only
  std::vector<std::string> keys;
  for (const std::string& line : Lines(text)) {
    const size_t at = line.find(' ');
    if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
    const std::string action = line.substr(at + 1);
    if (action.rfind("down ", 0) == 0 || action.rfind("up ", 0) == 0) keys.push_back(action);
  }
  return keys;
}

// The X keymaps folder with the German layout as the default one.
fs::path GermanKeymaps(const fs::path& dir) {
  const fs::path xkb = dir / "xkb";
  std::error_code ec;
  fs::copy("/usr/share/X11/xkb", xkb, fs::copy_options::recursive, ec);
  if (ec) return {};
  fs::copy_file(xkb / "symbols" / "de", xkb / "symbols" / "us", fs::copy_options::overwrite_existing, ec);
  return ec ? fs::path() : xkb;
}

// X key codes (evdev + 8) of every key the window takes, but F11 and F12, which are the
// window's own, and Escape, which ends the run.
const std::vector<int>& AllKeys() {
  static const std::vector<int> keys = [] {
    std::vector<int> k = {49,  51, 94,  65,  22,  23,  36, 63, 82, 86,  104, 106,
                          107, 78, 127, 135, 133, 134, 50, 62, 37, 105, 64,  108};
    for (int c = 10; c <= 21; ++c) k.push_back(c);    // 1 .. the key left of Backspace
    for (int c = 24; c <= 35; ++c) k.push_back(c);    // q .. the key left of Enter
    for (int c = 38; c <= 48; ++c) k.push_back(c);    // a .. the key left of the corner key
    for (int c = 52; c <= 61; ++c) k.push_back(c);    // the bottom row
    for (int c = 67; c <= 76; ++c) k.push_back(c);    // F1..F10
    for (int c = 79; c <= 91; ++c) k.push_back(c);    // the keypad
    for (int c = 110; c <= 119; ++c) k.push_back(c);  // cursor and editing keys
    return k;
  }();
  return keys;
}

struct Session {
  std::vector<std::string> recorded;  // key lines of the recording
  std::string windowEcho, replayEcho;
  int windowExit = -1, replayExit = -1;
  std::string failure;
};

// Types every key at every level into key_echo's window on `display`, then Escape; then
// replays the recording headless.
Session TypeEveryKey(const std::string& display, const fs::path& dir) {
  Session s;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("echo.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(127);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the display libraries keep allocations to the end
    execl(Q7_KEY_ECHO_PATH, "key_echo", "--record", "rec.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    s.failure = "fork failed";
    return s;
  }
  const std::string x = "DISPLAY=" + display + " ";
  unsigned long window = 0;
  // A window counts once two searches a moment apart find the same one: SDL may make it anew
  // when its renderer needs another visual.
  const std::string search =
      x + "timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
  WaitFor([&] {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    const unsigned long found = std::strtoul(Command(search).c_str(), nullptr, 10);
    if (found == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::strtoul(Command(search).c_str(), nullptr, 10) != found) return false;
    window = found;
    return true;
  });
  if (window == 0) {
    s.failure = "no window appeared: " + ReadText(dir / "stderr.txt");
    WaitForChild(pid, 0);
    return s;
  }
  const std::string send = x + "xdotool key --window " + std::to_string(window) + " ";
  size_t lines = 0;
  std::string cmd;
  auto type = [&](const std::vector<std::string>& combos, size_t newLines) {
    cmd = send;
    for (const std::string& c : combos) cmd += c + " ";
    Command(cmd);
    lines += newLines;
    return WaitFor([&] { return KeyLines(dir / "rec.txt").size() >= lines; });
  };
  // Alone, with Shift (left) and with the right Alt key, which is AltGr on the German layout;
  // a few keys per call, each waited for in the recording (a press and a release per key).
  const char* const levels[] = {"", "50+", "108+"};
  for (const char* level : levels) {
    const size_t perKey = *level ? 4 : 2;
    std::vector<std::string> batch;
    for (size_t i = 0; i < AllKeys().size(); ++i) {
      const int key = AllKeys()[i];
      const bool selfModified =
          *level && std::to_string(key) == std::string(level).substr(0, std::string(level).size() - 1);
      batch.push_back(selfModified ? std::to_string(key) : level + std::to_string(key));
      if (batch.size() == 6 || i + 1 == AllKeys().size()) {
        size_t expected = 0;
        for (const std::string& b : batch) expected += b.find('+') == std::string::npos ? 2 : perKey;
        if (!type(batch, expected)) {
          s.failure = "the window did not record the keys " + cmd;
          kill(pid, SIGKILL);
          WaitForChild(pid, 10);
          return s;
        }
        batch.clear();
      }
    }
  }
  // The lock keys last, each switched on and off again around a key it changes.
  if (!type({"66", "24", "66"}, 6) || !type({"77", "87", "77"}, 6))
    s.failure = "the lock keys were not recorded";
  Command(send + "Escape");
  const int status = WaitForChild(pid, 20);
  s.windowExit = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  s.recorded = KeyLines(dir / "rec.txt");
  s.windowEcho = ReadText(dir / "echo.txt");
  const ProgramRun replay = [&] {
    ProgramRun run;
    const std::string cmd = ShellQuote(Q7_KEY_ECHO_PATH) + " --headless --script " +
                            ShellQuote((dir / "rec.txt").string()) + " 2>" +
                            ShellQuote((dir / "replay-stderr.txt").string()) + " </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int st = pclose(p);
    run.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
  }();
  s.replayEcho = replay.out;
  s.replayExit = replay.exitCode;
  return s;
}

// The first line where two echoes part, with the lines around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = Lines(a), y = Lines(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::string l = i < x.size() ? x[i] : "(none)", r = i < y.size() ? y[i] : "(none)";
    if (l != r) return "line " + std::to_string(i + 1) + ": window \"" + l + "\", replay \"" + r + "\"";
  }
  return "";
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(KeyRoundTrip, EveryKeyOfTheUsAndTheGermanLayoutReplaysToTheSameKeystrokes) {
  if (!XServer::ToolsThere()) GTEST_SKIP() << "needs Xvfb and xdotool";
  struct Layout {
    const char* name;
    bool german;
    // Key lines the recording must hold: what the layout types, named by its own key caps.
    std::vector<std::string> expected;
  } layouts[] = {
      {"us", false, {"down h",           "down 2",       "down Space",   "down q",          "down y",
                     "down z",           "down =",       "down [",       "down `",          "down /",
                     "down -",           "down ;",       "down '",       "down \\",         "down Pause",
                     "down PrintScreen", "down Menu",    "down LeftWin", "down RightWin",   "down KP*",
                     "down KP/",         "down KPEnter", "down AltGr",   "down RightShift", "down RightCtrl",
                     "down OEM102=<"}},
      {"de",
       true,
       {"down h", "down 2", "down Space", "down q", "down z", "down y", "down ´", "down ´=", "down +",
        "down ü", "down ß", "down ö", "down ä", "down #", "down <", "down -", "down AltGr"}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string name =
        (fs::path(::testing::TempDir()) / (std::string("q7_keys_") + layout.name + "_XXXXXX")).string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const fs::path dir(name);
    const fs::path keymaps = layout.german ? GermanKeymaps(dir) : fs::path();
    ASSERT_TRUE(!layout.german || !keymaps.empty()) << "no copy of the X keymaps";
    XServer server;
    ASSERT_TRUE(server.Start(keymaps.string())) << "no X server started";

    const Session s = TypeEveryKey(server.Display(), dir);
    ASSERT_EQ(s.failure, "");
    EXPECT_EQ(s.windowExit, 0);
    EXPECT_EQ(s.replayExit, 0) << ReadText(dir / "replay-stderr.txt");
    EXPECT_GT(Lines(s.windowEcho).size(), 200u) << "keystrokes reached the program";
    EXPECT_EQ(s.windowEcho, s.replayEcho) << FirstDifference(s.windowEcho, s.replayEcho);
    for (const std::string& line : layout.expected) EXPECT_TRUE(Has(s.recorded, line)) << line;
    EXPECT_TRUE(Has(Lines(ReadText(dir / "rec.txt")), std::string("0 layout ") + layout.name))
        << "the recording names the layout it was made on";
    // Letters and digits type on either layout, alone or with Shift, what they type on the
    // headless keyboard of that layout: no character is written after them. (Up to the lock
    // keys.)
    {
      bool otherLevel = false;  // AltGr, Alt or Ctrl held
      for (const std::string& line : s.recorded) {
        const std::string key = line.substr(line.find(' ') + 1);
        if (key == "CapsLock") break;
        if (key == "AltGr" || key == "Alt" || key == "Ctrl" || key == "RightCtrl")
          otherLevel = line[0] == 'd';
        const bool suffixed =
            key.size() >= 2 && key[1] == '=' && std::isalnum(static_cast<unsigned char>(key[0]));
        EXPECT_FALSE(suffixed && !otherLevel && line[0] == 'd') << line;
      }
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
  }
}
