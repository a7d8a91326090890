/*
 * Builds the start-up as a chain: PowerOnDemo resets runtime, machine and program state in that
 * order, and each later stage first calls the one before it.
 */
#include "demo_start.h"

#include "app/content.h"
#include "app/q7.h"
#include "modexkit/zfmem1.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

void PowerOnDemo() {
  platform::ResetRuntime();
  platform::PowerOn();
  q7::ResetState();
  q7::ResetFont();
}

void StartDemoContent() {
  PowerOnDemo();
  q7::StartUnits();
  q7::SetUpContentAndScreen();
}

void StartDemo() {
  StartDemoContent();
  q7::PrepareMainLoop();
}

void StartDemo(int preset) {
  StartDemo();
  q7::SelectPreset(preset);
  q7::RetraceWait = false;
  q7::Banner.clear();
}

void StopDemo() {
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
}
