/*
 * Checks the identification keywords and the start-up and exit order of the program's units. The
 * identification tests launch q7 as a separate process and compare its bytes and exit code, on a
 * pipe, in a file and on a full device. The start-up tests call the units inside the test process
 * instead, so they share its runtime state and reset it and power on before starting the units.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/q7.h"
#include "modexkit/fsys.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "devices.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

// Output is compared byte for byte, so both the order of the lines and each CR LF count.
const std::string kAllSix =
    "*U:FSYS____/v00.99:file_work\r\n"
    "*U:ZFMEM1__/v01.06:heap_memory_work\r\n"
    "*U:ZFMX2___/v00.25:mode_x_work\r\n"
    "*U:TORVEL09/v00.08:arcade_game_engine\r\n"
    "*U:ZFBIOS__/v01.06:input_output_utils\r\n"
    "*P:Q7______/v00.08:test_program\r\n";

TEST(Identification, KeywordsPrintTheirLinesAndExitZero) {
  struct Case {
    const char* arg;
    std::string out;
  } cases[] = {
      {":IDU:", kAllSix},
      {":ID:", "*P:Q7______/v00.08:test_program\r\n"},
      {":NEED:", "\r\n"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunQ7({"--headless", c.arg});
    EXPECT_EQ(r.out, c.out) << c.arg;
    EXPECT_EQ(r.exitCode, 0) << c.arg;
  }
}

TEST(Identification, NearMissesStartTheProgramNormally) {
  // Wrong case, a missing colon, an extra argument and no argument at all. The options go in
  // front, so the second case becomes `--headless --frames 1 :IDU` and args.back() still names the
  // case; for the empty list it is "1".
  for (std::vector<std::string> args : {std::vector<std::string>{":idu:"}, {":IDU"}, {":IDU:", "x"}, {}}) {
    args.insert(args.begin(), "--headless");
    args.insert(args.begin() + 1, "--frames");
    args.insert(args.begin() + 2, "1");
    ProgramRun r = RunQ7(args);
    EXPECT_EQ(r.out.find("*U:"), std::string::npos) << args.back();
    EXPECT_EQ(r.exitCode, 0) << args.back();
  }
}

TEST(Identification, RedirectedOutputIsTheSameBytes) {
  const std::string file = ScratchDir("q7_identify") + "idu.txt";
  ProgramRun r = RunQ7({"--headless", ":IDU:"}, "> " + ShellQuote(file));
  EXPECT_EQ(r.exitCode, 0);
  // Binary mode keeps the CR LF pairs as written.
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), kAllSix);
  std::remove(file.c_str());
}

TEST(Identification, AFailedWriteInTheMemoryUnitIsARunTimeError) {
  if (const std::string why = devices::NotTheDevice(devices::kFull); !why.empty()) GTEST_SKIP() << why;
  // The memory unit checks its write; the file layer before it ignores the failure.
  ProgramRun r = RunQ7({"--headless", ":IDU:"}, "> /dev/full 2>/dev/null");
  EXPECT_EQ(r.exitCode, 101);
}

TEST(StartUp, ExitHooksChainInputEngineVideoMemoryFiles) {
  platform::ResetRuntime();
  platform::PowerOn();
  q7::StartUnits();
  const platform::ExitProcedure expected[] = {zfbios::InputExit, torvel09::EngineExit, zfmx2::DriverExit,
                                              zfmem1::MemExit, fsys::FilesExit};
  // Each hook must put back the one installed before it, so the list runs from the newest to the
  // oldest. The assertion stops the test before a hook is called out of turn.
  for (platform::ExitProcedure e : expected) {
    ASSERT_EQ(platform::ExitProc, e);
    platform::ExitProc = nullptr;  // as the runtime clears it before each call
    e();
  }
  EXPECT_EQ(platform::ExitProc, nullptr);
}

TEST(StartUp, ShutDownReleasesTheArenaAndTheHooksRunAfterIt) {
  platform::ResetRuntime();
  platform::PowerOn();
  int code = platform::RunProgram([] {
    q7::StartUnits();
    zfmem1::InitArena(0);
    q7::ShutDown();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(zfmem1::ArenaBase.IsNil());
  EXPECT_EQ(platform::ExitProc, nullptr);
  // A second release and a second file shutdown find nothing to do.
  EXPECT_EQ(zfmem1::ReleaseArena(), 0);
  fsys::ShutdownFiles();
}

}  // namespace
