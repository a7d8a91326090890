// Q7: the engine kit's interactive test program.
#pragma once

namespace q7 {

constexpr const char* kProgramId = "*P:Q7______/v00.08:test_program";
// The modules this program needs: its answer to ":NEED:" (none listed).
constexpr const char* kNeedList = "";

// Starts the five units in their fixed order: FSYS, ZFMEM1, ZFMX2, TORVEL09, ZFBIOS.
void StartUnits();
// Writes the program's identification and ends when the command line asks for it.
void IdentifyProgram();
// Releases the arena, closes the files and ends with exit code 0; does not return.
[[noreturn]] void ShutDown();
// The whole program: unit start-ups, then the body. Run it through platform::RunProgram.
void Program();

}  // namespace q7
