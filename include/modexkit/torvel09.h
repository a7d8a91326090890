/// \file
/// TORVEL09: the arcade engine. Includes its level data (level.h), plane renderers (plane.h) and
/// sprite routines (sprite.h); its start-up only identifies itself and chains its exit hook.
#pragma once

#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/plane.h"
#include "modexkit/torvel09/sprite.h"

/// TORVEL09, the arcade engine: level planes and blocks, plane renderers and sprite routines.
namespace torvel09 {

/// The engine's identification string.
constexpr const char* kUnitId = "*U:TORVEL09/v00.08:arcade_game_engine";

/// Engine start-up: answers the identification protocol and chains the exit hook.
void EngineInit();
/// Only unchains the exit hook.
void EngineExit();

}  // namespace torvel09
