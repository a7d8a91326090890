// Private state resets of the unit's topics, for ResetInputUnit.
#pragma once

namespace zfbios::detail {

void ResetKeyboardRecord();
void ResetTimer();
void ResetMouse();
void ResetKeyboardHandler();

}  // namespace zfbios::detail
