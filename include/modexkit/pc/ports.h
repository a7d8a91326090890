/// \file
/// \deprecated Moved to modexkit/platform/ports.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/pc/ports.h is now modexkit/platform/ports.h"
#endif
#include "modexkit/platform/ports.h"
