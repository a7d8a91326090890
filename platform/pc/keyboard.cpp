#include "pc/keyboard.h"

#include <cstddef>
#include <deque>

#include "modexkit/platform/ports.h"
#include "pc/pic.h"
#include "pc/port_devices.h"

namespace modexkit::platform::keyboard {

namespace {

struct Entry {
  uint8_t value;
  int typedChar;
  bool awaitsText;
};

std::deque<Entry>& Queue() {
  static std::deque<Entry> q;
  return q;
}

// The controller buffers at most this many bytes; a keyboard flood beyond it is dropped.
constexpr size_t kQueueLimit = 4096;

uint8_t output = 0;
int outputChar = kNoChar;
bool outputFull = false;

void Push(Entry e) {
  if (Queue().size() < kQueueLimit) Queue().push_back(e);
}

uint8_t ReadPort(uint16_t port) {
  if (port == 0x64) return uint8_t(0x14 | (outputFull ? 1 : 0));  // self-test passed, unlocked
  outputFull = false;
  return output;
}

void WritePort(uint16_t, uint8_t) {}  // controller and keyboard commands are acknowledged silently

}  // namespace

void SendBytes(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) Push({b, kNoChar, false});
}

void SendMake(std::initializer_list<uint8_t> bytes, int typedChar, bool awaitsText) {
  CloseText();
  size_t n = bytes.size(), i = 0;
  for (uint8_t b : bytes) {
    bool last = ++i == n;
    Push({b, last ? typedChar : kNoChar, last && awaitsText});
  }
}

bool AttachText(uint8_t cp437) {
  for (auto it = Queue().rbegin(); it != Queue().rend(); ++it) {
    if (it->awaitsText) {
      it->typedChar = cp437;
      it->awaitsText = false;
      return true;
    }
  }
  return false;
}

void CloseText() {
  for (Entry& e : Queue()) e.awaitsText = false;
}

uint8_t OutputByte() { return output; }
int TypedChar() { return outputChar; }
int Queued() { return int(Queue().size()); }

void Service() {
  // A byte waits while the previous one is unread or its request is not yet taken.
  while (!Queue().empty() && !outputFull && !pic::IrqPending(1) && !pic::IrqInService(1)) {
    Entry e = Queue().front();
    Queue().pop_front();
    output = e.value;
    outputChar = e.typedChar;
    outputFull = true;
    pic::RaiseIrq(1);
    pic::Service();
  }
}

void Reset() {
  Queue().clear();
  output = 0;
  outputChar = kNoChar;
  outputFull = false;
  MapPorts(0x60, 0x60, ReadPort, WritePort);
  MapPorts(0x64, 0x64, ReadPort, WritePort);
}

}  // namespace modexkit::platform::keyboard
