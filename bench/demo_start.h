// The demo after its real start-up, in one of the F1..F10 modes, ready for RunFrame: retrace
// wait off and no banner, so that every frame costs the same.
#pragma once
#include "app/content.h"
#include "app/q7.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

inline void StartDemo(int preset) {
  platform::ResetRuntime();
  platform::PowerOn();
  q7::ResetState();
  q7::ResetFont();
  q7::StartUnits();
  q7::SetUpContentAndScreen();
  q7::PrepareMainLoop();
  q7::SelectPreset(preset);
  q7::RetraceWait = false;
  q7::Banner.clear();
}
