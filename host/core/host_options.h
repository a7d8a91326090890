// The host's command-line options ("--..."); every other argument is the program's own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace modexkit::host {

struct HostOptions {
  bool headless = false;
  bool modes = false;
  bool bench = false;
  bool benchAll = false;  // --bench all: every mode of the table
  bool help = false;
  bool version = false;
  bool stats = false;  // --stats: figures on the run's pacing at its end (stats.h)
  long frames = 0;     // 0: no limit
  std::string screenshot;
  std::string script;
  std::string record;
  std::string capture;
  std::string audio;
  int captureWidth = 640, captureHeight = 480;
  bool scaleSet = false;
  bool integerScale = false;  // --scale integer: whole multiples of the picture in the window
  bool seedSet = false;
  uint32_t seed = 0;
  std::vector<std::string> programArgs;
};

// Fills `options` from argv[1..]; returns an error message for a bad option or value.
std::string ParseHostOptions(const std::vector<std::string>& args, HostOptions& options);

}  // namespace modexkit::host
