// TORVEL09: the arcade engine. Its level data, renderers and sprite routines arrive with the
// engine's own work; its start-up only identifies itself and chains its exit hook.
#pragma once

#include "modexkit/level.h"
#include "modexkit/plane.h"
#include "modexkit/sprite.h"

namespace torvel09 {

constexpr const char* kUnitId = "*U:TORVEL09/v00.08:arcade_game_engine";

void EngineInit();
void EngineExit();

}  // namespace torvel09
