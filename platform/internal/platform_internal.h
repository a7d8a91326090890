// The emulated PC as the kit sees it: the BIOS data area, the clock and the host link, the
// keyboard, mouse and speaker a host feeds, the VGA and its scan-out, and the runtime (checks,
// heap, random numbers, program identity).
#pragma once

#include "../pc/bios_data.h"
#include "../pc/clock.h"
#include "../pc/keyboard.h"
#include "../pc/machine.h"
#include "../pc/mouse.h"
#include "../pc/speaker_sound.h"
#include "../runtime/checks.h"
#include "../runtime/heap.h"
#include "../runtime/identify.h"
#include "../runtime/random.h"
#include "../runtime/runtime.h"
#include "../vga/font8x8.h"
#include "../vga/scanout.h"
#include "../vga/vga.h"
#include "../vga/video_bios.h"
