// The mouse: an event handler in the driver that sums mickeys into a clamped position of the
// caller's units, with buttons and the wheel.
#include "zfbios_internal.h"
#include "modexkit/zfbios.h"

namespace zfbios {

// MouseHandler changes these variables from inside the driver's callback, so code outside it can
// see them change between two reads.
uint8_t MouseFound = 0;
uint8_t MouseWheel = 0;
int16_t MouseMinX = 0, MouseMinY = 0, MouseMinZ = 0;
int16_t MouseMaxX = 319, MouseMaxY = 199, MouseMaxZ = 255;
uint16_t MouseX = 160, MouseY = 100, MouseZ = 128;
// The sums stay in undivided range units and are 32 bits wide, so adding a 16-bit move cannot wrap
// before Clamp. MouseX, MouseY and MouseZ are these sums after Scale.
int32_t MouseAccX = 160, MouseAccY = 100, MouseAccZ = 128;
uint8_t MouseLeft = 0, MouseRight = 0, MouseMiddle = 0;
uint8_t MouseWheelSeen = 0;
uint8_t MouseAnyButton = 0;
uint8_t MouseChanged = 0;
uint16_t MouseUserMask = 0;
uint16_t MouseEvents = 0;
FarProc MouseUserHook = nullptr;
uint16_t MouseDivX = 1, MouseDivY = 1, MouseDivZ = 1;

namespace {

bool swappedIn = false;
uint16_t savedMask = 0;
FarPtr savedHandler = platform::kNil;

Regs Driver(uint16_t function) {
  Regs r;
  r.ax = function;
  platform::Intr(0x33, r);
  return r;
}

void Clamp(int32_t& acc, int16_t lo, int16_t hi) {
  if (acc < lo) acc = lo;
  if (acc > hi) acc = hi;
}

// A divisor of 0 counts as 1, which keeps MouseHandler from dividing by zero.
uint16_t Scale(int32_t acc, uint16_t div) { return uint16_t(div == 0 ? acc : acc / int32_t(div)); }

}  // namespace

bool MouseInit() {
  uint16_t reset = Driver(0x0000).ax;
  Driver(0x000B);
  MouseWheel = 0;
  MouseFound = reset == 0xFFFF ? 1 : 0;
  if (MouseFound) {
    uint8_t mask = 0x7F;
    // Only a driver that answers 574Dh here gets the mask with bit 7, the wheel event, added.
    uint16_t wheel = Driver(0x0011).ax;
    Driver(0x0021);
    if (wheel == 0x574D) {
      MouseWheel = 1;
      mask = 0xFF;
    }
    SwapMouseHandler(platform::EntryPoint(MouseHandler), mask);
  }
  return MouseFound != 0;
}

// Takes both ends of the range in the caller's units and stores them multiplied by the divisors,
// so the divisors must be set first. Interrupts are off because MouseHandler clamps against the
// same limits.
void SetMouseRange(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  platform::DisableInterrupts();
  if (X2 < X1) X2 = X1;
  if (Y2 < Y1) Y2 = Y1;
  if (MouseDivX == 0) MouseDivX = 1;
  if (MouseDivY == 0) MouseDivY = 1;
  MouseMinX = int16_t(X1 * MouseDivX);
  // Adding 1 before scaling gives the last unit its full width: X2 = 39 with divisor 8 becomes
  // 319, and 319 / 8 is 39 again.
  MouseMaxX = int16_t((X2 + 1) * MouseDivX - 1);
  MouseMinY = int16_t(Y1 * MouseDivY);
  MouseMaxY = int16_t((Y2 + 1) * MouseDivY - 1);
  if (MouseAccX < MouseMinX || MouseAccX > MouseMaxX) MouseAccX = (MouseMinX + MouseMaxX) / 2;
  if (MouseAccY < MouseMinY || MouseAccY > MouseMaxY) MouseAccY = (MouseMinY + MouseMaxY) / 2;
  platform::EnableInterrupts();
}

void SwapMouseHandler(FarPtr Handler, uint8_t Mask) {
  if (Handler.IsNil()) Mask = 0;
  Regs r;
  r.ax = 0x0014;
  if (Mask == 0) {
    if (!swappedIn) return;
    swappedIn = false;
    r.cx = savedMask;
    r.es = savedHandler.seg;
    r.dx = savedHandler.ofs;
    platform::Intr(0x33, r);
    return;
  }
  r.cx = Mask;
  r.es = Handler.seg;
  r.dx = Handler.ofs;
  platform::Intr(0x33, r);
  // Function 14h hands back the previous mask and handler. Only the first swap keeps them, so a
  // later one cannot replace the values that a nil handler or zero mask restores.
  if (!swappedIn) {
    swappedIn = true;
    savedMask = r.cx;
    savedHandler = FarPtr(r.es, r.dx);
  }
}

void MouseHandler(Regs& driverRegs) {
  Regs r = driverRegs;  // the driver gets its registers back unchanged
  if (r.ax > 255) return;
  if (r.bx > 255) MouseWheelSeen = 1;
  MouseChanged = 1;
  MouseEvents = uint16_t(MouseEvents | r.ax);
  MouseLeft = r.bx & 1;
  MouseRight = (r.bx >> 1) & 1;
  MouseMiddle = (r.bx >> 2) & 1;
  MouseAnyButton = MouseLeft || MouseRight || MouseMiddle;
  MouseAccX += int16_t(r.si);
  MouseAccY += int16_t(r.di);
  // The wheel move is a signed byte: FFh counts as -1.
  MouseAccZ += int8_t(r.bh());
  Clamp(MouseAccX, MouseMinX, MouseMaxX);
  Clamp(MouseAccY, MouseMinY, MouseMaxY);
  Clamp(MouseAccZ, MouseMinZ, MouseMaxZ);
  MouseX = Scale(MouseAccX, MouseDivX);
  MouseY = Scale(MouseAccY, MouseDivY);
  MouseZ = Scale(MouseAccZ, MouseDivZ);
  // Reading the driver's motion counters also clears them, so the next event brings only new
  // movement instead of adding the old again.
  Driver(0x000B);
  // The hook runs last and therefore sees the finished position and buttons.
  if ((r.ax & MouseUserMask) != 0 && MouseUserHook != nullptr) MouseUserHook();
}

namespace detail {
void ResetMouse() {
  MouseFound = MouseWheel = 0;
  MouseMinX = MouseMinY = MouseMinZ = 0;
  MouseMaxX = 319;
  MouseMaxY = 199;
  MouseMaxZ = 255;
  MouseX = 160;
  MouseY = 100;
  MouseZ = 128;
  MouseAccX = 160;
  MouseAccY = 100;
  MouseAccZ = 128;
  MouseLeft = MouseRight = MouseMiddle = MouseWheelSeen = MouseAnyButton = MouseChanged = 0;
  MouseUserMask = MouseEvents = 0;
  MouseUserHook = nullptr;
  MouseDivX = MouseDivY = MouseDivZ = 1;
  swappedIn = false;
  savedMask = 0;
  savedHandler = platform::kNil;
}
}  // namespace detail

}  // namespace zfbios
