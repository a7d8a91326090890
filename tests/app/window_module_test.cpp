// q7 loads SDL only with its window module, and only when a run needs the window: the dynamic
// loader's own account of the files it opens (LD_DEBUG=files) says which runs did. A q7 without
// its module says so in one line and ends with code 1 when the window is needed, and runs on
// without it otherwise.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LoaderRun {
  int exitCode = -1;
  std::string err;
  std::string loaded;  // the loader's lines about the files it opened
};

// `exe` run in `dir` with `args` on `display` (none: no display at all).
LoaderRun RunIn(const fs::path& dir, const std::string& exe, const std::vector<std::string>& args,
          const std::string& display = "") {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("ld.", 0) == 0) fs::remove(e.path());
  std::string cmd = "cd " + ShellQuote(dir.string()) + " && unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; ";
  if (!display.empty()) cmd += "DISPLAY=" + display + " ASAN_OPTIONS=detect_leaks=0 ";
  cmd += "LD_DEBUG=files LD_DEBUG_OUTPUT=ld " + ShellQuote(exe);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " >out.txt 2>err.txt </dev/null";
  LoaderRun run;
  const int status = std::system(("sh -c " + ShellQuote(cmd)).c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadText(dir / "err.txt");
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("ld.", 0) == 0) run.loaded += ReadText(e.path());
  return run;
}

bool Names(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(WindowModule, RunsThatOpenNoWindowNeverLoadSdl) {
  const fs::path dir = ScratchDir("q7_no_sdl");
  ASSERT_FALSE(dir.empty());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{"--modes"}, 0},
      {{"--no-such-option"}, 2},
      {{":IDU:"}, 0},
      {{":ID:"}, 0},
      {{":NEED:"}, 0},
      {{"--headless", ":IDU:"}, 0},
      // libpng writes the picture from q7 itself.
      {{"--headless", "--frames", "3", "--screenshot", "shot.png"}, 0},
      {{"--headless", "--frames", "3", "--capture", "run.gif"}, 0},
  };
  for (const Case& c : cases) {
    std::string said;
    for (const auto& a : c.args) said += a + " ";
    const LoaderRun run = RunIn(dir, Q7_EXE_PATH, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << said << run.err;
    ASSERT_TRUE(Names(run.loaded, "file=")) << said << ": the loader said nothing: " << run.loaded;
    EXPECT_FALSE(Names(run.loaded, "libSDL2")) << said;
    EXPECT_FALSE(Names(run.loaded, "q7-window.so")) << said;
  }
  EXPECT_GT(fs::file_size(dir / "shot.png"), 0u);
  EXPECT_GT(fs::file_size(dir / "run.gif"), 0u);
}

TEST(WindowModule, AWindowRunLoadsTheModuleBesideQ7AndSdlWithIt) {
  XServer x;
  if (!XServer::ToolsThere()) GTEST_SKIP() << "needs Xvfb and xdotool";
  ASSERT_TRUE(x.Start()) << "no X server of the test's own";
  const fs::path dir = ScratchDir("q7_window_module");
  ASSERT_FALSE(dir.empty());
  const std::string beside = (fs::path(Q7_EXE_PATH).parent_path() / "q7-window.so").string();
  const LoaderRun shown = RunIn(dir, Q7_EXE_PATH, {"--frames", "3", "--screenshot", "shot.png"}, x.Display());
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_TRUE(Names(shown.loaded, "file=" + beside)) << shown.loaded;
  EXPECT_TRUE(Names(shown.loaded, "libSDL2")) << shown.loaded;
  EXPECT_GT(fs::file_size(dir / "shot.png"), 0u);
  // With a display there, a run that shows nothing still does not load it.
  const LoaderRun identified = RunIn(dir, Q7_EXE_PATH, {":IDU:"}, x.Display());
  EXPECT_EQ(identified.exitCode, 0) << identified.err;
  EXPECT_FALSE(Names(identified.loaded, "libSDL2"));
}

TEST(WindowModule, WithoutItsModuleQ7SaysSoInOneLineWhenTheWindowIsNeeded) {
  const fs::path dir = ScratchDir("q7_lone");
  ASSERT_FALSE(dir.empty());
  const fs::path exe = dir / "q7";
  fs::copy_file(Q7_EXE_PATH, exe);
  const std::string prefix = "q7: cannot open the window: ";
  const std::string suffix = "; run with --headless\n";
  // Neither beside it nor in an install's lib folder: both places named.
  const LoaderRun missing = RunIn(dir, exe.string(), {"--frames", "3"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.rfind(prefix + "no q7-window.so beside q7 (" + dir.lexically_normal().parent_path().string() +
                                  ") or in ",
                              0),
            0u)
      << missing.err;
  EXPECT_TRUE(missing.err.size() > suffix.size() &&
              missing.err.compare(missing.err.size() - suffix.size(), suffix.size(), suffix) == 0)
      << missing.err;
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
  EXPECT_FALSE(Names(missing.loaded, "libSDL2"));

  // What the window is not needed for runs as before.
  for (const std::vector<std::string>& args : {std::vector<std::string>{":IDU:"},
                                               std::vector<std::string>{"--headless", "--frames", "3"}}) {
    const LoaderRun run = RunIn(dir, exe.string(), args);
    EXPECT_EQ(run.exitCode, 0) << args.front() << ": " << run.err;
    EXPECT_EQ(run.err, "") << args.front();
  }

  // A file of that name that is no module: the loader's reason, in the same one line.
  std::ofstream(dir / "q7-window.so") << "not a module\n";
  const LoaderRun broken = RunIn(dir, exe.string(), {"--frames", "3"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.err.rfind(prefix, 0), 0u) << broken.err;
  EXPECT_TRUE(Names(broken.err, "q7-window.so")) << broken.err;
  EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

}  // namespace
