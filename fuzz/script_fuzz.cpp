// The input script parser on arbitrary bytes: it ends with events or with an error, never both.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/core/script.h"

namespace host = modexkit::host;

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view covers exactly size bytes, zero bytes included, and needs no terminator.
  const host::ScriptParse p = host::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!p.error.empty()) {
    Check(p.events.empty(), "an error comes without events");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    Check(p.error.rfind("line ", 0) == 0, "an error names its line");
    return 0;
  }
  const host::ScriptEvent* prev = nullptr;
  for (const host::ScriptEvent& e : p.events) {
    Check(e.line >= 1, "events carry their line");
    // The ull keeps the product in 64 bits: a day is 86400000000 microseconds, too many for 32.
    // Exactly one day still passes.
    Check(e.micros <= 1000ull * 1000 * 3600 * 24, "times are at most a day");
    if (prev != nullptr) {
      Check(prev->micros <= e.micros, "events are in time order");
      Check(prev->micros < e.micros || prev->line < e.line, "events of equal time keep their order");
    }
    switch (e.action) {
      case host::ScriptAction::Key:
      case host::ScriptAction::Down:
      case host::ScriptAction::Up:
        Check(!e.key.name.empty(), "a key event names its key");
        break;
      case host::ScriptAction::Mouse:
        Check(e.x >= 0 && e.x <= 32767 && e.y >= 0 && e.y <= 32767, "mouse positions are 0..32767");
        break;
      case host::ScriptAction::Shot:
        Check(!e.file.empty(), "a shot names its file");
        break;
      case host::ScriptAction::Wheel:
      case host::ScriptAction::End:
        break;
    }
    // Points into p.events, which is const and outlives the loop.
    prev = &e;
  }
  return 0;
}
