/// \file
/// \deprecated Moved to modexkit/zfmx2/font.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/font.h is now modexkit/zfmx2/font.h"
#endif
#include "modexkit/zfmx2/font.h"
