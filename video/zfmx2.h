// ZFMX2: the Mode X video driver. Its mode table, pages and drawing arrive with the driver's
// own work; for now the unit answers identification and chains its exit hook.
#pragma once

namespace zfmx2 {

constexpr const char* kUnitId = "*U:ZFMX2___/v00.25:mode_x_work";

void DriverInit();
void DriverExit();

}  // namespace zfmx2
