/// \file
/// \deprecated Moved to modexkit/torvel09/plane.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/plane.h is now modexkit/torvel09/plane.h"
#endif
#include "modexkit/torvel09/plane.h"
