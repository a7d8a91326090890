/*
 * Reads Q7_STATS once, at the first call; unset, empty or "0" means no.
 */
#include "host/run/stats.h"

#include <cstdlib>
#include <cstring>

namespace modexkit::host {

bool StatsWanted() {
  static const bool wanted = [] {
    const char* v = std::getenv("Q7_STATS");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return wanted;
}

}  // namespace modexkit::host
