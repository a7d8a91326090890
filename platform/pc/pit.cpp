#include "pc/pit.h"

#include "modexkit/platform/ports.h"
#include "pc/clock.h"
#include "pc/pic.h"
#include "pc/port_devices.h"
#include "pc/speaker_sound.h"

namespace modexkit::platform::pit {

namespace {

struct Channel {
  uint32_t divisor = 0x10000;
  uint8_t mode = 3;
  uint8_t access = 3;
  bool highNext = false;  // the next data byte is the high byte
  uint8_t lowByte = 0;
  uint16_t latched = 0;
  bool latchValid = false;
  bool readHighNext = false;
};

Channel channels[3];
uint64_t baseMicros = 0;  // emulated time of power-on
uint64_t nextTick = 0;    // input clocks since power-on at which channel 0 fires next
uint64_t lastReload = 0;  // input clocks at which channel 0 started its present period
uint64_t ticks = 0;

// At most this many periods are caught up in one go; a host that stalled longer loses them.
constexpr uint64_t kMaxCatchUp = 0x10000;

uint64_t ClocksNow() {
  uint64_t now = NowMicros();
  if (now < baseMicros) baseMicros = now;  // the host clock was replaced
  return uint64_t((unsigned __int128)(now - baseMicros) * kInputHz / 1000000u);
}

uint16_t CurrentCount(uint8_t ch) {
  const Channel& c = channels[ch];
  if (ch != 0) return uint16_t(c.divisor);
  uint64_t now = ClocksNow();
  uint64_t into = now >= lastReload ? (now - lastReload) % c.divisor : 0;
  return uint16_t(c.divisor - into);
}

void Load(uint8_t ch, uint16_t value) {
  channels[ch].divisor = value == 0 ? 0x10000 : value;
  if (ch == 2) speaker::Sound().Count(speaker::ClocksAt(NowMicros()), channels[ch].divisor);
  if (ch == 0) {
    // The new count starts its period now.
    lastReload = ClocksNow();
    nextTick = lastReload + channels[0].divisor;
  }
}

void WriteControl(uint8_t v) {
  uint8_t ch = uint8_t(v >> 6);
  if (ch == 3) return;  // read-back command: not used by anything here
  Channel& c = channels[ch];
  uint8_t access = uint8_t((v >> 4) & 3);
  if (access == 0) {  // counter latch
    c.latched = CurrentCount(ch);
    c.latchValid = true;
    c.readHighNext = false;
    return;
  }
  c.access = access;
  c.mode = uint8_t((v >> 1) & 7);
  if (c.mode > 5) c.mode = uint8_t(c.mode - 4);  // modes 6 and 7 are 2 and 3
  c.highNext = false;
  c.readHighNext = false;
  if (ch == 2) speaker::Sound().Control(speaker::ClocksAt(NowMicros()), c.mode);
}

void WriteData(uint8_t ch, uint8_t v) {
  Channel& c = channels[ch];
  switch (c.access) {
    case 1:
      Load(ch, v);
      break;
    case 2:
      Load(ch, uint16_t(v << 8));
      break;
    default:
      if (!c.highNext) {
        c.lowByte = v;
        c.highNext = true;
      } else {
        c.highNext = false;
        Load(ch, uint16_t(c.lowByte | (v << 8)));
      }
  }
}

uint8_t ReadData(uint8_t ch) {
  Channel& c = channels[ch];
  uint16_t value = c.latchValid ? c.latched : CurrentCount(ch);
  bool high = c.access == 2 || (c.access == 3 && c.readHighNext);
  if (c.access == 3) c.readHighNext = !c.readHighNext;
  if (c.access != 3 || !c.readHighNext) c.latchValid = false;
  return high ? uint8_t(value >> 8) : uint8_t(value);
}

uint8_t ReadPort(uint16_t port) { return port == 0x43 ? 0xFF : ReadData(uint8_t(port - 0x40)); }

void WritePort(uint16_t port, uint8_t v) {
  if (port == 0x43)
    WriteControl(v);
  else
    WriteData(uint8_t(port - 0x40), v);
}

}  // namespace

uint32_t Divisor(uint8_t channel) { return channels[channel % 3].divisor; }
uint8_t Mode(uint8_t channel) { return channels[channel % 3].mode; }
uint8_t AccessMode(uint8_t channel) { return channels[channel % 3].access; }
uint64_t TicksRaised() { return ticks; }

void Service() {
  uint64_t now = ClocksNow();
  if (now >= nextTick + kMaxCatchUp * channels[0].divisor) {
    uint64_t skip = (now - nextTick) / channels[0].divisor - kMaxCatchUp + 1;
    nextTick += skip * channels[0].divisor;
  }
  while (now >= nextTick) {
    lastReload = nextTick;
    nextTick += channels[0].divisor;
    ++ticks;
    pic::RaiseIrq(0);
    pic::Service();
  }
}

void Reset() {
  for (Channel& c : channels) c = Channel{};
  baseMicros = NowMicros();
  lastReload = 0;
  nextTick = channels[0].divisor;
  ticks = 0;
  MapPorts(0x40, 0x43, ReadPort, WritePort);
}

}  // namespace modexkit::platform::pit
