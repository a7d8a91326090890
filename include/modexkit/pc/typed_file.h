/// \file
/// \deprecated Moved to modexkit/platform/typed_file.h, in the folder named by its namespace;
/// this path stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/pc/typed_file.h is now modexkit/platform/typed_file.h"
#endif
#include "modexkit/platform/typed_file.h"
