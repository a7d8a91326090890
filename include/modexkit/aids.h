/// \file
/// \deprecated The aids are now split by topic: modexkit/input.h (keys by name, presses since
/// the last look), modexkit/tone.h (a tone on the speaker) and modexkit/file_methods.h (the file
/// layer's encoding methods); modexkit/modexkit.h brings them all. This header includes the three
/// and stays for this release.
#pragma once
#if defined(MODEXKIT_WARN_OLD_NAMES)
#pragma GCC warning "modexkit/aids.h is split into modexkit/input.h, tone.h and file_methods.h"
#endif
#include "modexkit/file_methods.h"
#include "modexkit/input.h"
#include "modexkit/tone.h"
