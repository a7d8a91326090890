// The example programs' tests run a program of the kit headless and look at its screenshot.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../app/png_image.h"
#include "../app/run_program.h"
#include "devices.h"

// Runs `exe` headless with `options`, its screenshot written into `dir`, and returns that
// screenshot; its input and output are /dev/null, without which it does not run (a failure that
// says so).
inline RgbImage HeadlessShot(const std::string& exe, const std::string& dir, const std::string& options) {
  if (!devices::Need(devices::kNull)) return {};
  const std::string shot = dir + "shot.png";
  std::remove(shot.c_str());
  const std::string cmd = ShellQuote(exe) + " --headless " + options + " --screenshot " + ShellQuote(shot) +
                          " </dev/null >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return ReadPng(shot);
}
