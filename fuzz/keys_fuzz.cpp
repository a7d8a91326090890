// Recordings and the script reader as inverse functions, on random input:
// - random window input (keys of every scan code with any modifiers, symbols and text, wheel
//   steps) goes to the keyboard the window's way while the recorder writes it down; the written
//   lines, read back and sent the script's way, must bring the keyboard controller the same bytes
//   with the same characters;
// - a random event of any kind that the reader can give, written as a script line, must read
//   back as the same event.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/key_layout.h"
#include "host/core/record.h"
#include "host/core/script.h"
#include "key_round_trip.h"

namespace host = modexkit::host;

namespace {

void Check(bool ok, const char* what, const std::string& detail = "") {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t operator()() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    return uint32_t(operator()()) | uint32_t(operator()()) << 8 | uint32_t(operator()()) << 16;
  }
};

// Every key the reader knows: its key names and the characters the headless keyboard types.
const std::vector<std::string>& KeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int code = 1; code < 0x80; ++code)
      for (bool e0 : {false, true})
        if (auto key = host::PcKey{uint8_t(code), e0}; host::NameOfKey(key).size() > 1)
          n.push_back(host::NameOfKey(key));
    n.push_back(host::NameOfKey(host::PcKey{0, false, true}));
    for (int b = 0x20; b < 0x100; ++b) {
      const std::string ch = host::EncodeUtf8(b == 0x7F ? host::kHouse : host::FromCp437(uint8_t(b)));
      if (b != ' ' && host::CanTypeScriptKey(ch)) n.push_back(ch);  // a space is the key Space
    }
    n.push_back("´");
    return n;
  }();
  return names;
}

void EventRoundTrip(Bytes& in) {
  host::ScriptEvent e;
  using Action = host::ScriptAction;
  static const Action kActions[] = {Action::Key,   Action::Down,  Action::Up,
                                    Action::Mouse, Action::Wheel, Action::End};
  e.action = kActions[in() % 6];
  const uint64_t micros = (uint64_t(in.Word()) << 16 | in.Word()) % (1000ULL * 1000 * 3600 * 24 + 1);
  e.key.name = KeyNames()[(in() | in() << 8) % KeyNames().size()];
  const uint8_t mods = in();
  e.key.shift = mods & 1;
  e.key.ctrl = mods & 2;
  e.key.alt = mods & 4;
  e.key.altGr = mods & 8;
  const int typed = int(in() | in() << 8) % 259 - 3;  // -3 .. 255
  e.key.typed = typed;
  e.x = int(in.Word() % 32768);
  e.y = int(in.Word() % 32768);
  if (e.action == Action::Wheel) e.x = int(in.Word() % 65535) - 32767;
  e.left = mods & 16;
  e.right = mods & 32;
  const std::string line = host::ScriptLine(e, micros);
  const host::ScriptParse p = host::ParseScript(line + "\n");
  Check(p.error.empty(), "the reader refuses a written line:", line + " -> " + p.error);
  Check(p.events.size() == 1, "one line, one event:", line);
  const host::ScriptEvent& r = p.events[0];
  Check(r.action == e.action && r.micros == micros, "action and time come back:", line);
  if (e.action == Action::Key || e.action == Action::Down || e.action == Action::Up) {
    Check(r.key.name == e.key.name, "the key comes back:", line);
    Check(r.key.shift == e.key.shift && r.key.ctrl == e.key.ctrl && r.key.alt == e.key.alt &&
              r.key.altGr == e.key.altGr,
          "the modifiers come back:", line);
    Check(r.key.typed == e.key.typed, "the typed character comes back:", line);
  } else if (e.action == Action::Mouse) {
    Check(r.x == e.x && r.y == e.y && r.left == e.left && r.right == e.right, "the mouse comes back:", line);
  } else if (e.action == Action::Wheel) {
    Check(r.x == e.x, "the wheel comes back:", line);
  }
}

void WindowRoundTrip(Bytes& in) {
  keytrip::PowerOnWithTap();
  keytrip::RandomWindowInput(in, int(in.size / 4) + 1);
  std::vector<keytrip::WireByte> window;
  std::vector<std::string> recorded;
  const std::string error = keytrip::Replay(window, recorded);
  std::string lines;
  for (const std::string& l : recorded) lines += l + "\n";
  Check(error.empty(), error.c_str(), "\n" + lines);
  Check(window == keytrip::Wire(),
        "the replay brings the keyboard other bytes than the window:", "\n" + lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  if (in() & 1) {
    while (in.at < in.size) EventRoundTrip(in);
  } else {
    WindowRoundTrip(in);
  }
  return 0;
}
