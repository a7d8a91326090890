// Reads the block that --stats ends a run with: lines "q7: stats: <label>: <value>".
#pragma once
#include <cstdlib>
#include <sstream>
#include <string>

struct StatsBlock {
  std::string text;  // the lines of the block alone

  // The value after "<label>: " on the block's line that starts with `label`; "" without one.
  std::string Value(const std::string& label) const {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const std::string head = "q7: stats: " + label;
      if (line.compare(0, head.size(), head) != 0) continue;
      const size_t colon = line.find(": ", head.size());
      return colon == std::string::npos ? "" : line.substr(colon + 2);
    }
    return "";
  }
  double Number(const std::string& label) const {
    const std::string v = Value(label);
    return v.empty() ? -1 : std::strtod(v.c_str(), nullptr);
  }
  // One of the frame interval's figures ("mean", "p50", "p95", "p99", "max") in ms; -1 without.
  double Interval(const std::string& figure) const {
    const std::string v = " " + Value("frame interval") + " ";
    const size_t at = v.find(" " + figure + " ");
    return at == std::string::npos ? -1 : std::strtod(v.c_str() + at + figure.size() + 2, nullptr);
  }
};

// The block among other lines of standard error.
inline StatsBlock FindStatsBlock(const std::string& err) {
  StatsBlock b;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("q7: stats: ", 0) == 0) b.text += line + "\n";
  return b;
}
