/*
 * Reads the arguments once from left to right, fills HostOptions on the way and stops at the first
 * error, leaving what was read before it in place. Arguments without a leading "--" are passed on
 * to the program in their order. An option's value is taken by moving the loop index on, so it is
 * not read again as an option. Combinations are checked after the loop, so the order of the
 * options does not matter to them.
 */
#include "host_options.h"

#include <cerrno>
#include <cstdlib>

#include "messages_internal.h"

namespace modexkit::host {

namespace {

// Signs are refused first because strtoull accepts them and would wrap "-1" to a huge number.
// errno is cleared beforehand since strtoull sets it on overflow but does not reset it on success.
// `out` changes only when the whole text is a number up to `max`.
bool ParseCount(const std::string& s, unsigned long long max, unsigned long long& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v > max) return false;
  out = v;
  return true;
}

}  // namespace

std::string ParseHostOptions(const std::vector<std::string>& args, HostOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a match at position 0 counts, so "-x" and "a--b" belong to the program.
    if (a.rfind("--", 0) != 0) {
      o.programArgs.push_back(a);
      continue;
    }
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    // A file name that starts with "--" is the next option, its value forgotten: taking it as
    // a name would turn the rest of the line into nonsense. Such a file is written ./--name.
    auto file = [&](std::string& out) -> std::string {
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) == 0)
        return a + " needs a file name before " + host::Printable(args[i + 1]) +
               " (a file named --x is ./--x)";
      // An empty name is refused because the checks after the loop take an empty field as an
      // option not given.
      if (!value(out) || out.empty()) return a + " needs a file name";
      return "";
    };
    std::string v;
    unsigned long long n = 0;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--modes") {
      o.modes = true;
    } else if (a == "--bench") {
      o.bench = true;
      // The word is optional, so it is looked at before it is taken. Anywhere but right after
      // --bench, "all" is a program argument.
      if (i + 1 < args.size() && args[i + 1] == "all") {
        o.benchAll = true;
        ++i;
      }
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--frames") {
      // Zero is refused because a `frames` of 0 stands for no limit; the check for --modes and
      // --bench relies on that too.
      if (!value(v) || !ParseCount(v, 1000000000ULL, n) || n == 0)
        return "--frames needs a positive number of frames";
      o.frames = long(n);
    } else if (a == "--seed") {
      if (!value(v) || !ParseCount(v, 0xFFFFFFFFULL, n)) return "--seed needs a number 0..4294967295";
      // Zero is a valid seed, so a flag of its own tells that one was given.
      o.seedSet = true;
      o.seed = uint32_t(n);
    } else if (a == "--screenshot") {
      if (std::string e = file(o.screenshot); !e.empty()) return e;
    } else if (a == "--script") {
      if (std::string e = file(o.script); !e.empty()) return e;
    } else if (a == "--capture") {
      if (std::string e = file(o.capture); !e.empty()) return e;
    } else if (a == "--audio") {
      if (std::string e = file(o.audio); !e.empty()) return e;
    } else if (a == "--capture-size") {
      unsigned long long w = 0, h = 0;
      // A missing value and a missing "x" both end as npos, which is tested first so that substr
      // never runs on it. The split is at the first "x": 640x480x2 leaves "480x2", which
      // ParseCount refuses.
      const size_t x = value(v) ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !ParseCount(v.substr(0, x), 4096, w) ||
          !ParseCount(v.substr(x + 1), 4096, h) || w == 0 || h == 0)
        return "--capture-size needs WxH, each 1..4096";
      o.captureWidth = int(w);
      o.captureHeight = int(h);
    } else if (a == "--scale") {
      if (!value(v) || (v != "fit" && v != "integer")) return "--scale takes fit or integer";
      o.scaleSet = true;
      o.integerScale = v == "integer";
    } else if (a == "--record") {
      if (std::string e = file(o.record); !e.empty()) return e;
    } else {
      return "unknown option " + host::Printable(a) + " (try --help)";
    }
  }
  // The listing and the benchmark run on their own terms: an option they would silently drop
  // is a mistake worth telling.
  if (o.modes || o.bench) {
    const std::string what = o.modes ? "--modes" : "--bench";
    if (o.modes && o.bench) return "--modes and --bench do not go together";
    if (!o.script.empty()) return what + " takes no --script";
    if (!o.record.empty()) return what + " takes no --record";
    if (!o.capture.empty()) return what + " takes no --capture";
    if (!o.audio.empty()) return what + " takes no --audio";
    if (o.frames != 0) return what + " takes no --frames";
    if (!o.screenshot.empty()) return what + " takes no --screenshot";
    if (o.seedSet) return what + " takes no --seed";
    if (o.stats) return what + " takes no --stats";
    if (o.scaleSet) return what + " takes no --scale";
    if (!o.programArgs.empty()) return what + " takes no program arguments";
  }
  return "";
}

}  // namespace modexkit::host
