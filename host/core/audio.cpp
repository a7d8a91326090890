#include "audio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sound_device.h"
#include "messages_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

namespace speaker = platform::speaker;

constexpr uint32_t kBytesPerSecond = speaker::kSampleRate * 2;
// Unknown length, as a stream's header says; a regular file gets its true sizes at the end.
constexpr uint32_t kStreamLength = 0xFFFFFFFF;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

struct AudioFile {
  FILE* f = nullptr;
  bool regular = false;
  std::string path;
  uint64_t dataBytes = 0;
};
AudioFile file;
// The file was given up during the run: its finish reports the failure too.
bool fileFailed = false;

struct Device {
  bool wanted = false;
  bool tried = false;
  bool open = false;
};
Device device;

uint64_t pumpedAt = 0;
bool started = false;
std::vector<int16_t> samples;
std::vector<uint8_t> bytes;

void Start() {
  if (started) return;
  started = true;
  pumpedAt = 0;
  speaker::StartSound();
  platform::AddSafePointHook(PumpAudio);
}

// Writes all of `data` through write(), so that the file holds exactly what was counted;
// false with errno set, `done` telling how much of it got there.
bool WriteAll(int fd, const uint8_t* data, size_t size, size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

// The header of a regular file with its true sizes: a file too long for it keeps the stream's
// "unknown length".
bool PutHeader(int fd, uint64_t dataBytes) {
  const uint32_t length = dataBytes > 0xFFFFFFFFull - 36 ? kStreamLength : uint32_t(dataBytes);
  uint8_t header[44];
  WavHeader(length, header);
  return ::pwrite(fd, header, sizeof header, 0) == ssize_t(sizeof header);
}

// The file is given up at its first failure: said once and counted for the exit code. A regular
// file keeps the whole samples written so far, with a header that counts them; one whose header
// cannot be mended is removed, so that nothing cut off looks like a recording.
void FileFailed(int error) {
  std::string kept;
  if (file.f && file.regular) {
    const int fd = fileno(file.f);
    file.dataBytes &= ~uint64_t(1);
    if (::ftruncate(fd, off_t(44 + file.dataBytes)) == 0 && PutHeader(fd, file.dataBytes)) {
      char seconds[64];
      std::snprintf(seconds, sizeof seconds, "; it ends after %.3f s",
                    double(file.dataBytes / 2) / speaker::kSampleRate);
      kept = seconds;
    }
  }
  // Nothing waits in the stream's buffer: every byte went through write().
  if (file.f && std::fclose(file.f) != 0) kept.clear();
  if (file.regular && kept.empty()) ::unlink(file.path.c_str());
  std::fprintf(stderr, "%s: could not write the audio %s: %s%s\n", ProgramName(),
               Printable(file.path).c_str(), WriteErrorText(error).c_str(), kept.c_str());
  NoteFailedWrite();
  file = AudioFile{};
  fileFailed = true;
}

void WriteSamples() {
  if (!file.f || samples.empty()) return;
  bytes.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) Put16(&bytes[i * 2], uint16_t(samples[i]));
  size_t done = 0;
  const bool ok = WriteAll(fileno(file.f), bytes.data(), bytes.size(), done);
  file.dataBytes += done;
  if (!ok) FileFailed(errno != 0 ? errno : EIO);
}

void OpenDevice() {
  device.tried = true;
  std::string why;
  device.open = sound_device::Open(why);
  if (!device.open)
    std::fprintf(stderr, "%s: no sound (%s); the speaker stays silent\n", ProgramName(), why.c_str());
}

// The device plays what the emulated clock has rendered, a little behind it: the window paces
// emulated time by real time, so each frame brings about as much as the device has played.
// An empty queue (the start, or the window fell behind) is given the lead again in silence;
// one that grew too long (a stall caught up) starts over from the newest samples.
void FeedDevice() {
  if (!device.open || samples.empty()) return;
  constexpr uint32_t kLeadBytes = kBytesPerSecond / 20;  // 50 ms
  constexpr uint32_t kMostBytes = kBytesPerSecond / 4;   // 250 ms
  const uint32_t queued = sound_device::QueuedBytes();
  const uint32_t fresh = uint32_t(samples.size() * 2);
  const int16_t* from = samples.data();
  uint32_t count = fresh;
  if (queued + fresh > kMostBytes) {
    sound_device::Clear();
    count = std::min(fresh, kLeadBytes) & ~1u;
    from += (fresh - count) / 2;
  }
  if (sound_device::QueuedBytes() == 0 && count < kLeadBytes) {
    const std::vector<int16_t> lead((kLeadBytes - count) / 2, 0);
    sound_device::Queue(lead.data(), uint32_t(lead.size() * 2));
  }
  sound_device::Queue(from, count);
}

void Render(uint64_t micros) {
  samples.clear();
  speaker::RenderSound(micros, samples);
  if (device.wanted && !device.tried && speaker::Sound().Sounded()) OpenDevice();
  WriteSamples();
  FeedDevice();
}

}  // namespace

void WavHeader(uint32_t dataBytes, uint8_t out[44]) {
  std::memcpy(out, "RIFF", 4);
  Put32(out + 4, dataBytes == kStreamLength ? kStreamLength : dataBytes + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  Put32(out + 16, 16);  // fmt chunk size
  Put16(out + 20, 1);   // PCM
  Put16(out + 22, 1);   // mono
  Put32(out + 24, speaker::kSampleRate);
  Put32(out + 28, kBytesPerSecond);
  Put16(out + 32, 2);   // bytes per sample frame
  Put16(out + 34, 16);  // bits per sample
  std::memcpy(out + 36, "data", 4);
  Put32(out + 40, dataBytes);
}

bool StartAudioFile(const std::string& path, WriteMode mode) {
  if (file.f) {
    errno = EBUSY;
    return false;
  }
  bool regular = false;
  FILE* f = OpenOutput(path, mode, regular);
  if (!f) return false;
  uint8_t header[44];
  WavHeader(kStreamLength, header);
  size_t done = 0;
  if (!WriteAll(fileno(f), header, sizeof header, done)) {
    const int saved = errno != 0 ? errno : EIO;
    std::fclose(f);
    if (regular) ::unlink(path.c_str());
    errno = saved;
    return false;
  }
  file.f = f;
  file.regular = regular;
  file.path = path;
  file.dataBytes = 0;
  fileFailed = false;
  Start();
  return true;
}

std::string AudioFilePath() { return file.f ? file.path : std::string(); }

void UseAudioDevice() {
  if (!device.open) device = Device{};
  device.wanted = true;
  Start();
}

void PumpAudio() {
  if (!started) return;
  const uint64_t now = platform::NowMicros();
  if (now == pumpedAt) return;
  pumpedAt = now;
  Render(now);
}

bool FinishAudio(uint64_t micros) {
  if (!started) return true;
  Render(micros);
  started = false;
  speaker::StopSound();
  if (device.open) {
    sound_device::Close();
    device.open = false;
  }
  if (!file.f) {
    const bool ok = !fileFailed;
    fileFailed = false;
    return ok;
  }
  if (file.regular && !PutHeader(fileno(file.f), file.dataBytes)) {
    FileFailed(errno != 0 ? errno : EIO);
    return false;
  }
  FILE* f = file.f;
  file.f = nullptr;
  if (std::fclose(f) != 0) {
    FileFailed(errno != 0 ? errno : EIO);
    return false;
  }
  file = AudioFile{};
  return true;
}

}  // namespace modexkit::host
