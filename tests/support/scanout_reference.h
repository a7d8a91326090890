// The slow, obviously correct twin of platform::scanout::ScanOut: every register read where it
// is used, every pixel's address worked out on its own and its colour widened from the DAC on
// its own. For tests and benchmarks only.
#pragma once
#include "platform/vga/scanout.h"

namespace modexkit::platform::scanout::reference {

Picture ScanOut();

}  // namespace modexkit::platform::scanout::reference
