/// \file
/// \deprecated Moved to modexkit/platform/interrupts.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/pc/interrupts.h is now modexkit/platform/interrupts.h"
#endif
#include "modexkit/platform/interrupts.h"
