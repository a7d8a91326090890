/// \file
/// \deprecated Moved to modexkit/platform/real6.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/pc/real6.h is now modexkit/platform/real6.h"
#endif
#include "modexkit/platform/real6.h"
