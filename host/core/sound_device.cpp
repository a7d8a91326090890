/*
 * Forwards each call to the sound table of the backend. That table may be null: then opening fails
 * with a reason, the queue reads as empty and the other calls do nothing.
 */
#include "sound_device.h"

#include "backend.h"

namespace modexkit::host::sound_device {

bool Open(std::string& why) {
  if (const Backend::Sound* s = TheBackend().sound) return s->open(why);
  why = "this build has no sound device";
  return false;
}
uint32_t QueuedBytes() {
  const Backend::Sound* s = TheBackend().sound;
  return s ? s->queuedBytes() : 0;
}
void Queue(const int16_t* samples, uint32_t bytes) {
  if (const Backend::Sound* s = TheBackend().sound) s->queue(samples, bytes);
}
void Clear() {
  if (const Backend::Sound* s = TheBackend().sound) s->clear();
}
void Close() {
  if (const Backend::Sound* s = TheBackend().sound) s->close();
}

}  // namespace modexkit::host::sound_device
