// Q7: the engine kit's interactive test program.
#pragma once
#include <cstdint>
#include <string>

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
// The body's steps after the identification check up to the first frame (content, first
// mode, static screen, shade tables).
void SetUpContentAndScreen();

// ---- the program's state ----
extern int16_t ScrollX, ScrollY;
extern int16_t StepX, StepY;
extern int16_t Inset;
extern uint8_t PlaneSelect;    // 4 = all planes composited, 0..3 = that plane alone
extern uint8_t PlaneRenderer;  // 0 old, 1 new
extern uint8_t SpriteRoutine;  // 0 old, 1 new
extern bool SpritesOn;
extern uint8_t CentreShape;
extern uint16_t SpriteSize;
extern int16_t SpinSpeed;
extern uint8_t SpriteFlags;
extern bool FixSprite;
extern bool StatusOn;
extern bool ReverseCursor;
extern bool RetraceWait;
extern std::string Banner;
extern int32_t BannerTicks;
extern uint32_t LastTick;
extern uint8_t ActualBlock;
extern bool MousePresent;
extern bool PrevLeft, PrevRight;
extern uint16_t PointerScale;
extern uint16_t SpriteX, SpriteY;
extern uint8_t StarPhase;
extern bool QuitRequested;
extern int16_t ClickCode;

// Puts every state entry back to the value it has when the program is loaded.
void ResetState();

// ---- main loop (one frame at a time) ----
struct ViewRect {
  int16_t x1, y1, x2, y2;
};
ViewRect ViewRectangle();
uint32_t BiosTicks();
void DrawSprite(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                uint8_t table);
// The status line text for the current scroll position.
std::string StatusText();
void PrepareMainLoop();
void RunFrame();
void RunMainLoop();

// A host-side observer of the loop (frame limits, benchmarks, scripted runs): called after
// every frame; not part of the program's own state.
extern void (*FrameHook)();
// Set by the host to end the program through its normal exit path, as Escape would.
extern bool HostQuit;
// Called once after the loop, while the last frame is still on the screen.
extern void (*EndHook)();
// A fixed seed replaces the time-of-day seed when set.
extern bool SeedFixed;
extern uint32_t FixedSeed;
// Lets emulated time pass while the program spins waiting for input.
void IdleWait();
// Runs the demo in each of the ten F1..F10 modes with the retrace wait off and prints one line
// per mode ("WxH <fps> fps") and the peak memory. With `all`, every mode of the table instead,
// one line each: "WxH <fps> fps <ns> ns/pixel mode <n> planar|linear". Returns the exit code.
int RunBench(bool all = false);

// ---- commands ----
void RunCommand();
void MouseEdit();
void ModeChanged();
void SelectPreset(int index);  // F1..F10 as 0..9, with ModeChanged

// ---- static screen ----
constexpr int kMaxPointerPages = 16;
extern bool PointerSaved[kMaxPointerPages];
void SetupScreen();
void DrawViewFrame(int16_t n);
void DrawBlockOnPages(uint8_t b, int16_t x0, int16_t y0);
void SavePointerArea(uint16_t p, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void RestorePointerArea(uint16_t p);
void ShowActualBlock(uint8_t b);
void RemovePointer();
void ShowHelp();
// The data bytes a pointer background can hold: enough for the tallest pointer area of any
// mode in the driver's table.
uint32_t PointerBackgroundCapacity();
void SizePointerBackgrounds();
std::string PanelLine(int line, int page);
std::string HelpLine(int line);
// The help screen's lines as plain text, for a host that shows the keys beside the picture.
std::string HelpText();

}  // namespace q7
