/// \file
/// The whole kit in one include: the video driver (zfmx2), the engine (torvel09), input, timer and
/// speaker (zfbios), the memory arena (zfmem1), the file layer (fsys), the emulated PC beneath
/// them (modexkit::platform), the image sets, the aids, the checks, the program's frame, the
/// gamepads' keys and the game layer (modexkit::game). Each header also stands alone, for a
/// program that wants fewer.
#pragma once

#include "modexkit/checks.h"
#include "modexkit/file_methods.h"
#include "modexkit/fsys.h"
#include "modexkit/game.h"
#include "modexkit/gamepad.h"
#include "modexkit/images.h"
#include "modexkit/input.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/old_name.h"
#include "modexkit/platform/ports.h"
#include "modexkit/platform/real6.h"
#include "modexkit/platform/typed_file.h"
#include "modexkit/program.h"
#include "modexkit/tone.h"
#include "modexkit/torvel09.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/plane.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "modexkit/zfmx2/font.h"
#include "modexkit/zfmx2/video_state.h"
