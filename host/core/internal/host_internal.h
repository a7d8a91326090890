// What q7's program and the display backends use of the host core: the run machinery and its
// options, the backend interface, the screen host, the key tables, the outputs, the stats and
// the frame pacing.
#pragma once

#include "../audio.h"
#include "../backend.h"
#include "../capture.h"
#include "../dom_input.h"
#include "../frame_pacer.h"
#include "../gamepad_map.h"
#include "../host_options.h"
#include "../input_mouse.h"
#include "../input_record.h"
#include "../picture_fit.h"
#include "../key_input.h"
#include "../key_layout.h"
#include "../png.h"
#include "../program.h"
#include "../quit.h"
#include "../run_control.h"
#include "../screen_host.h"
#include "../stats.h"
