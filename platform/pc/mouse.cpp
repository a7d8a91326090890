#include "pc/mouse.h"

#include <algorithm>
#include <cstddef>
#include <deque>

namespace modexkit::platform::mouse {

namespace {

struct Event {
  int16_t dx, dy;
  uint8_t buttons;
  int8_t wheel;
};

std::deque<Event>& Queue() {
  static std::deque<Event> q;
  return q;
}
constexpr size_t kQueueLimit = 4096;

bool present = true;
uint8_t hostButtons = 0;               // state after the newest queued event
uint8_t buttons = 0;                   // state the driver has reported
int16_t counterX = 0, counterY = 0;    // mickeys since function 000Bh last read them
int32_t cursorX = 320, cursorY = 100;  // the driver's own cursor, virtual 640 x 200 screen
int8_t wheelSinceRead = 0;
uint16_t mask = 0;
FarPtr handler = kNil;
// Functions 0005h and 0006h: presses and releases per button since they were last asked, and
// where the pointer was at the newest one, so that a click shorter than a frame is not lost.
uint16_t pressCount[3] = {}, releaseCount[3] = {};
int32_t pressX[3] = {}, pressY[3] = {}, releaseX[3] = {}, releaseY[3] = {};

constexpr uint16_t kButtons = 3;

void ResetDriverState() {
  mask = 0;
  handler = kNil;
  counterX = counterY = 0;
  cursorX = 320;
  cursorY = 100;
  wheelSinceRead = 0;
  for (int i = 0; i < 3; ++i) pressCount[i] = releaseCount[i] = 0;
}

// Function 0005h or 0006h for button BX: the count since the last call (then cleared) and the
// position at the newest press or release.
void ButtonInfo(Regs& r, uint16_t* counts, const int32_t* xs, const int32_t* ys) {
  const uint16_t b = r.bx;
  r.ax = buttons;
  if (b > 2) {
    r.bx = r.cx = r.dx = 0;
    return;
  }
  r.bx = counts[b];
  r.cx = uint16_t(xs[b]);
  r.dx = uint16_t(ys[b]);
  counts[b] = 0;
}

// One more press or release of a button (the count stops at its top), at the cursor.
void CountButton(uint16_t& count, int32_t& x, int32_t& y) {
  if (count != 0xFFFF) ++count;
  x = cursorX;
  y = cursorY;
}

int8_t ClampWheel(int v) { return int8_t(std::clamp(v, -128, 127)); }

void Int33(Regs& r) {
  switch (r.ax) {
    case 0x0000:
    case 0x0021:
      ResetDriverState();
      r.ax = 0xFFFF;
      r.bx = kButtons;
      break;
    case 0x0003:
      r.bx = uint16_t(buttons | (uint8_t(wheelSinceRead) << 8));
      wheelSinceRead = 0;
      r.cx = uint16_t(cursorX);
      r.dx = uint16_t(cursorY);
      break;
    case 0x0005:
      ButtonInfo(r, pressCount, pressX, pressY);
      break;
    case 0x0006:
      ButtonInfo(r, releaseCount, releaseX, releaseY);
      break;
    case 0x000B:
      r.cx = uint16_t(counterX);
      r.dx = uint16_t(counterY);
      counterX = counterY = 0;
      break;
    case 0x000C:
      mask = r.cx;
      handler = FarPtr(r.es, r.dx);
      break;
    case 0x0011:
      r.ax = 0x574D;
      r.bx = kButtons;
      r.cx = 1;  // a vertical wheel
      break;
    case 0x0014: {
      uint16_t oldMask = mask;
      FarPtr old = handler;
      mask = r.cx;
      handler = FarPtr(r.es, r.dx);
      r.cx = oldMask;
      r.es = old.seg;
      r.dx = old.ofs;
      break;
    }
    default:
      break;
  }
}

void Deliver(const Event& e) {
  uint16_t cond = 0;
  if (e.dx || e.dy) cond |= 0x01;
  static constexpr uint16_t kPress[3] = {0x02, 0x08, 0x20};
  // Bit i: button i went down, or up, with this event. Masks rather than a pair of bools per
  // button, which GCC 12.2 at -O2 (tree-vrp) miscompiled into never counting a press from up.
  const uint8_t pressed = uint8_t(e.buttons & ~buttons), released = uint8_t(buttons & ~e.buttons);
  for (int i = 0; i < 3; ++i) {
    if ((pressed >> i) & 1) cond |= kPress[i];
    if ((released >> i) & 1) cond = uint16_t(cond | (kPress[i] << 1));
  }
  if (e.wheel) cond |= 0x80;
  counterX = int16_t(counterX + e.dx);
  counterY = int16_t(counterY + e.dy);
  cursorX = std::clamp(cursorX + e.dx, 0, 639);
  cursorY = std::clamp(cursorY + e.dy / 2, 0, 199);  // 16 mickeys per 8 pixels vertically
  for (int i = 0; i < 3; ++i) {
    if ((pressed >> i) & 1) CountButton(pressCount[i], pressX[i], pressY[i]);
    if ((released >> i) & 1) CountButton(releaseCount[i], releaseX[i], releaseY[i]);
  }
  buttons = e.buttons;
  wheelSinceRead = ClampWheel(wheelSinceRead + e.wheel);
  if (!(cond & mask) || handler.IsNil()) return;
  Regs r;
  r.ax = cond;
  r.bx = uint16_t(e.buttons | (uint8_t(e.wheel) << 8));
  r.cx = uint16_t(cursorX);
  r.dx = uint16_t(cursorY);
  r.si = uint16_t(counterX);
  r.di = uint16_t(counterY);
  // The driver calls the handler from its interrupt, with interrupts off.
  DisableInterrupts();
  CallFar(handler, r);
  EnableInterrupts();
}

void Push(Event e) {
  if (!present) return;
  // A full queue gives up its oldest event, so the newest button state still gets through.
  if (!Queue().empty() && Queue().size() >= kQueueLimit) Queue().pop_front();
  Queue().push_back(e);
}

}  // namespace

void HostMotion(int dx, int dy) {
  // One event carries a 16-bit count; larger jumps arrive as several.
  while (dx || dy) {
    // Each axis is split on its own: a dx of 40000 goes out as 32767, then 7233.
    int sx = std::clamp(dx, -32767, 32767), sy = std::clamp(dy, -32767, 32767);
    Push({int16_t(sx), int16_t(sy), hostButtons, 0});
    dx -= sx;
    dy -= sy;
  }
}

void HostButtons(uint8_t b) {
  b &= 7;
  if (b == hostButtons) return;
  hostButtons = b;
  Push({0, 0, hostButtons, 0});
}

void HostWheel(int steps) {
  while (steps) {
    int s = std::clamp(steps, -127, 127);
    Push({0, 0, hostButtons, int8_t(s)});
    steps -= s;
  }
}

uint8_t HostButtonState() { return hostButtons; }

void SetDriverPresent(bool p) {
  present = p;
  SetVector(0x33, p ? EntryPoint(Int33) : kNil);
  if (!p) Queue().clear();
}

FarPtr EventHandler() { return handler; }
uint16_t EventMask() { return mask; }

void Service() {
  while (!Queue().empty() && InterruptsEnabled()) {
    Event e = Queue().front();
    // Removed before delivery, so a nested Service call from the handler cannot deliver it again.
    Queue().pop_front();
    Deliver(e);
  }
}

void Reset() {
  Queue().clear();
  hostButtons = buttons = 0;
  ResetDriverState();
  // Stores the vector anew, because ResetInterrupts has set it to nil during power-on.
  SetDriverPresent(true);
}

}  // namespace modexkit::platform::mouse
