// FSYS: the file layer's eight slots. The slot model arrives with the file layer's own work;
// for now the unit answers identification and takes part in start-up and shutdown.
#pragma once

namespace fsys {

constexpr const char* kUnitId = "*U:FSYS____/v00.99:file_work";

void ResetSlots();
void ShutdownFiles();
void FilesInit();
void FilesExit();

}  // namespace fsys
