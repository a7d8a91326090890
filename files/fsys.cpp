#include "files/fsys.h"

#include "platform/identify.h"
#include "platform/runtime.h"

namespace fsys {

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

// No slot can be open yet: the slots and their close path land with the file layer.
void ResetSlots() {}
void ShutdownFiles() {}

void FilesInit() {
  ResetSlots();
  platform::IdentifyUnit(kUnitId);
  SavedExit = platform::ExitProc;
  platform::ExitProc = FilesExit;
}

void FilesExit() {
  platform::ExitProc = SavedExit;
  ShutdownFiles();
}

}  // namespace fsys
