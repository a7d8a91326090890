/// \file
/// \deprecated Moved to modexkit/platform/memory.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/pc/memory.h is now modexkit/platform/memory.h"
#endif
#include "modexkit/platform/memory.h"
