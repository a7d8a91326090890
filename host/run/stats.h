// Figures for measuring the host, asked for with the environment variable Q7_STATS=1: at the
// end of a run, lines "<program>: stats: ..." on standard error tell how the window presented
// its frames and what a capture cost. Not for users; nothing changes without it.
#pragma once

namespace modexkit::host {

bool StatsWanted();

}  // namespace modexkit::host
