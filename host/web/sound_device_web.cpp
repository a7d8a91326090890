// The speaker in the page, through Web Audio (web/page.js): the page's audio context starts at
// the user's first key or click, as browsers require; until then the samples are dropped.
#include <emscripten.h>

#include "host_internal.h"

EM_JS(int, kit_audio_open, (), {
  var page = Module['kitPage'];
  return page && page.audioOpen() ? 1 : 0;
});
EM_JS(int, kit_audio_queued, (), { return Module['kitPage'].audioQueuedBytes(); });
EM_JS(void, kit_audio_queue, (const int16_t* samples, int count),
      { Module['kitPage'].audioQueue(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(void, kit_audio_clear, (), { Module['kitPage'].audioClear(); });
EM_JS(void, kit_audio_close, (), { Module['kitPage'].audioClose(); });

namespace modexkit::host::web_sound {

namespace {
bool open = false;
}  // namespace

bool Open(std::string& why) {
  open = kit_audio_open() != 0;
  if (!open) why = "this browser has no Web Audio";
  return open;
}

uint32_t QueuedBytes() { return open ? uint32_t(kit_audio_queued()) : 0; }

void Queue(const int16_t* samples, uint32_t bytes) {
  if (open) kit_audio_queue(samples, int(bytes / 2));
}

void Clear() {
  if (open) kit_audio_clear();
}

void Close() {
  if (open) kit_audio_close();
  open = false;
}

}  // namespace modexkit::host::web_sound
