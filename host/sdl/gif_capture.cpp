#include "gif_capture.h"

#include <gif_lib.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "platform_internal.h"

namespace modexkit::host {

namespace {

constexpr int kMaxDelay = 65535;  // hundredths: the widest delay a graphic control block holds
// giflib's bytes reach the file in pieces of about this size, and at the end of each record.
constexpr size_t kWriteChunk = 1 << 16;

// A colour table on the stack: giflib copies the tables it is given, so none is allocated here.
struct ColorTable {
  GifColorType colors[256];
  ColorMapObject map{256, 8, false, colors};
  explicit ColorTable(const std::array<uint8_t, 768>& palette) {
    for (int i = 0; i < 256; ++i) colors[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
  }
};

// Widens [left, right] to take in the columns where `a` and `b` differ, given that they differ in
// the row; only the parts outside the current span need looking at.
void WidenSpan(const uint8_t* a, const uint8_t* b, int width, int& left, int& right) {
  for (int x = 0; x < std::min(left, width); ++x)
    if (a[x] != b[x]) {
      left = x;
      break;
    }
  for (int x = width - 1; x > right; --x)
    if (a[x] != b[x]) {
      right = x;
      break;
    }
}

// The same with a palette change: a pixel also differs when its index now shows another colour.
void WidenSpanRecoloured(const uint8_t* a, const uint8_t* b, int width, const bool* recoloured, int& left,
                         int& right) {
  for (int x = 0; x < std::min(left, width); ++x)
    if (a[x] != b[x] || recoloured[a[x]]) {
      left = x;
      break;
    }
  for (int x = width - 1; x > right; --x)
    if (a[x] != b[x] || recoloured[a[x]]) {
      right = x;
      break;
    }
}

bool RowRecoloured(const uint8_t* a, const uint8_t* b, int width, const bool* recoloured) {
  bool any = false;
  for (int x = 0; x < width; ++x) any |= (a[x] != b[x]) | recoloured[a[x]];
  return any;
}

}  // namespace

GifCapture::GifCapture(int queueDepth) : depth_(std::max(queueDepth, 0)) {}

GifCapture::~GifCapture() {
  // Nobody is left to tell, so a capture that cannot be completed counts as a failed write.
  if (Active() && !Finish(0)) NoteFailedWrite();
}

bool GifCapture::Start(const std::string& path, int outW, int outH, WriteMode mode) {
  if (Active()) {
    errno = EBUSY;
    return false;
  }
  if (outW <= 0 || outH <= 0 || outW > 65535 || outH > 65535) {
    errno = EINVAL;
    return false;
  }
  file_ = OpenOutput(path, mode, regular_);
  if (!file_) return false;
  path_ = path;
  writeErrno_ = 0;
  out_.clear();
  written_ = wholeBytes_ = 0;
  framesWritten_ = keptFrames_ = 0;
  encoderSeconds_ = 0;
  outW_ = outW;
  outH_ = outH;
  headerWritten_ = false;
  hasPending_ = false;
  columnsFor_ = 0;
  head_ = count_ = 0;
  finishing_ = false;
  abandon_ = failed_ = 0;
  done_ = false;
  int error = 0;
  gif_ = EGifOpen(this, Put, &error);
  if (!gif_) {
    Salvage(ENOMEM);
    return false;
  }
  try {
    out_.reserve(kWriteChunk + 256);
    row_.resize(size_t(outW));
    canvas_.pixels.assign(size_t(outW) * size_t(outH), 0);
    slots_.resize(size_t(std::max(depth_, 1)));
    if (depth_ > 0) encoder_ = std::thread(&GifCapture::EncoderLoop, this);
  } catch (const std::bad_alloc&) {
    Salvage(ENOMEM);
    return false;
  } catch (const std::system_error& e) {
    Salvage(e.code().value() != 0 ? e.code().value() : EAGAIN);
    return false;
  }
  active_ = true;
  return true;
}

bool GifCapture::AddFrame(const platform::scanout::Picture& picture, const uint8_t* palette768,
                          uint64_t micros) {
  if (!Active()) {
    errno = EBADF;
    return false;
  }
  const int w = picture.width, h = picture.height;
  const size_t pixels = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  if (w <= 0 || h <= 0 || !palette768 || picture.index.size() < pixels || picture.rgb.size() < pixels * 3) {
    errno = EINVAL;
    return false;
  }
  Shown* slot = &slots_[0];
  if (depth_ > 0) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ < depth_ || done_; });
    if (done_) {
      lock.unlock();
      return TakeFailure();
    }
    slot = &slots_[size_t((head_ + count_) % depth_)];
  }
  // The slot's buffers keep their size from frame to frame, so this is a copy only.
  try {
    slot->index.assign(picture.index.begin(), picture.index.begin() + std::ptrdiff_t(pixels));
    slot->rgb.assign(picture.rgb.begin(), picture.rgb.begin() + std::ptrdiff_t(pixels * 3));
  } catch (const std::bad_alloc&) {
    return Abandon(ENOMEM);
  }
  slot->width = w;
  slot->height = h;
  std::memcpy(slot->palette.data(), palette768, 768);
  slot->micros = micros;
  if (depth_ == 0) {
    if (Process(slot, 0)) return true;
    failed_ = errno;
    Close();
    errno = failed_;
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  changed_.notify_all();
  return true;
}

bool GifCapture::Finish(uint64_t micros) {
  if (!Active()) {
    errno = EBADF;
    return false;
  }
  if (depth_ == 0) {
    if (!Process(nullptr, micros)) failed_ = errno;
  } else {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      finishMicros_ = micros;
    }
    changed_.notify_all();
  }
  Close();
  if (failed_ == 0) return true;
  errno = failed_;
  return false;
}

bool GifCapture::Abandon(int error) {
  if (depth_ == 0) {
    Salvage(error);
  } else {
    {
      std::lock_guard lock(mutex_);
      abandon_ = error;
    }
    changed_.notify_all();
  }
  Close();
  if (failed_ == 0) failed_ = error;
  errno = failed_;
  return false;
}

bool GifCapture::TakeFailure() {
  {
    std::lock_guard lock(mutex_);
    if (!done_ || failed_ == 0) return true;
  }
  Close();
  errno = failed_;
  return false;
}

void GifCapture::Close() {
  if (encoder_.joinable()) encoder_.join();
  active_ = false;
}

// The encoder takes the frames in order; when the caller gives up, the frames it handed over
// before still reach the file.
void GifCapture::EncoderLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return count_ > 0 || finishing_ || abandon_ != 0; });
    if (count_ > 0) {
      const Shown* shown = &slots_[size_t(head_)];
      lock.unlock();
      const bool ok = Process(shown, 0);
      const int error = errno;
      lock.lock();
      if (!ok) {
        failed_ = error;
        break;
      }
      head_ = (head_ + 1) % depth_;
      --count_;
      changed_.notify_all();
      continue;
    }
    if (abandon_ != 0) {
      const int error = abandon_;
      lock.unlock();
      Salvage(error);
      lock.lock();
      failed_ = error;
      break;
    }
    const uint64_t micros = finishMicros_;
    lock.unlock();
    const bool ok = Process(nullptr, micros);
    const int error = errno;
    lock.lock();
    if (!ok) failed_ = error;
    break;
  }
  timespec cpu{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
    encoderSeconds_ = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
  done_ = true;
  changed_.notify_all();
}

bool GifCapture::Process(const Shown* shown, uint64_t finishMicros) {
  bool ok = false;
  try {
    ok = shown ? Encode(*shown) : EncodeFinish(finishMicros);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  if (!ok) Salvage(errno);
  return ok;
}

bool GifCapture::Encode(const Shown& shown) {
  // A picture whose index shows two colours has no one-to-one table and is left out.
  if (!Scale(shown)) return true;
  uint64_t micros = shown.micros;
  if (!hasPending_) {
    std::swap(pending_, next_);
    pending_.micros = micros;
    firstMicros_ = micros;
    hasPending_ = true;
    return true;
  }
  micros = std::max(micros, pending_.micros);
  if (next_.palette == pending_.palette && next_.pixels == pending_.pixels) return true;
  // A frame shown for no whole hundredth is dropped rather than written with a zero delay
  // (which players stretch): the accumulated rounding keeps the total time exact.
  if (Hundredths(micros) > Hundredths(pending_.micros) && !WritePending(micros)) return false;
  std::swap(pending_, next_);
  pending_.micros = micros;
  return true;
}

bool GifCapture::EncodeFinish(uint64_t micros) {
  if (hasPending_) {
    micros = std::max(micros, pending_.micros);
    // A last frame of no length is dropped too, unless it is the only one.
    if ((!headerWritten_ || Hundredths(micros) > Hundredths(pending_.micros)) && !WritePending(micros))
      return false;
    hasPending_ = false;
  }
  if (!headerWritten_) {
    if (!PutHeader(nullptr)) return false;
    headerWritten_ = true;
  }
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);  // hands over the trailer
  gif_ = nullptr;
  if (closed != GIF_OK || writeErrno_ != 0) {
    errno = writeErrno_ != 0 ? writeErrno_ : EIO;
    return false;
  }
  if (!Flush()) return false;
  FILE* f = std::exchange(file_, nullptr);
  if (std::fclose(f) != 0) {
    const int saved = errno != 0 ? errno : EIO;
    if (regular_) ::unlink(path_.c_str());
    errno = saved;
    return false;
  }
  return true;
}

// After a failure the file ends after the last frame written whole, with the trailer a reader
// needs: minutes of capture are not lost for the last frame. A file with no whole frame, or one
// whose end cannot be mended, is removed, so that nothing cut off looks like a capture.
void GifCapture::Salvage(int error) {
  if (writeErrno_ == 0) writeErrno_ = error;  // giflib's last records go nowhere now
  if (gif_) EGifCloseFile(gif_, nullptr);
  gif_ = nullptr;
  out_.clear();
  keptFrames_ = 0;
  if (file_) {
    bool kept = false;
    if (regular_ && framesWritten_ > 0) {
      static const uint8_t kTrailer = 0x3B;
      const int fd = fileno(file_);
      kept = ::ftruncate(fd, off_t(wholeBytes_)) == 0 && ::pwrite(fd, &kTrailer, 1, off_t(wholeBytes_)) == 1;
    }
    // Nothing waits in the stream's buffer: every byte went through write().
    kept = std::fclose(file_) == 0 && kept;
    file_ = nullptr;
    if (regular_ && !kept) ::unlink(path_.c_str());
    if (kept) keptFrames_ = framesWritten_;
  }
  errno = error;
}

uint64_t GifCapture::Hundredths(uint64_t micros) const { return (micros - firstMicros_ + 5000) / 10000; }

bool GifCapture::Scale(const Shown& picture) {
  const int w = picture.width, h = picture.height;
  next_.palette = picture.palette;
  if (!MatchColours(picture)) return false;

  if (columnsFor_ != w) {
    columns_.resize(size_t(outW_));
    for (int x = 0; x < outW_; ++x) columns_[size_t(x)] = int(int64_t(x) * w / outW_);
    columnsFor_ = w;
  }
  next_.pixels.resize(size_t(outW_) * size_t(outH_));
  const size_t stride = size_t(outW_);
  int lastSource = -1;
  for (int y = 0; y < outH_; ++y) {
    uint8_t* out = &next_.pixels[size_t(y) * stride];
    const int sy = int(int64_t(y) * h / outH_);
    if (sy == lastSource) {
      std::memcpy(out, out - stride, stride);
      continue;
    }
    lastSource = sy;
    const uint8_t* in = &picture.index[size_t(sy) * size_t(w)];
    if (outW_ == 2 * w) {
      for (int x = 0; x < w; ++x) {
        const uint16_t pair = uint16_t(in[x] * 0x0101u);
        std::memcpy(out + 2 * x, &pair, 2);
      }
    } else {
      const int* col = columns_.data();
      for (int x = 0; x < outW_; ++x) out[x] = in[col[x]];
    }
  }
  return true;
}

// The scan-out colours every pixel through the DAC, so the palette given normally matches; a
// blanked screen or a hand-made picture shows other colours, which then replace the table's.
bool GifCapture::MatchColours(const Shown& picture) {
  const int w = picture.width, h = picture.height;
  uint32_t packed[256];
  for (int i = 0; i < 256; ++i)
    packed[i] = next_.palette[size_t(i) * 3] | next_.palette[size_t(i) * 3 + 1] << 8 |
                next_.palette[size_t(i) * 3 + 2] << 16;
  auto rowMatches = [&](int sy) {
    const uint8_t* idx = &picture.index[size_t(sy) * size_t(w)];
    const uint8_t* rgb = &picture.rgb[size_t(sy) * size_t(w) * 3];
    // Four bytes at a time, the fourth masked off; the row's last pixel may end the buffer.
    uint32_t diff = 0;
    for (int x = 0; x + 1 < w; ++x) {
      uint32_t v;
      std::memcpy(&v, rgb + size_t(x) * 3, 4);
      diff |= (v ^ packed[idx[x]]) & 0xFFFFFFu;
    }
    const uint8_t* last = rgb + size_t(w - 1) * 3;
    return diff == 0 && (last[0] | last[1] << 8 | last[2] << 16) == int(packed[idx[w - 1]]);
  };
  // Only the rows the output samples matter.
  bool matches = true;
  for (int y = 0, last = -1; y < outH_ && matches; ++y) {
    const int sy = int(int64_t(y) * h / outH_);
    if (sy != last) matches = rowMatches(sy);
    last = sy;
  }
  if (matches) return true;

  bool seen[256] = {};
  uint8_t* table = next_.palette.data();
  for (int y = 0, last = -1; y < outH_; ++y) {
    const int sy = int(int64_t(y) * h / outH_);
    if (sy == last) continue;
    last = sy;
    const uint8_t* idx = &picture.index[size_t(sy) * size_t(w)];
    const uint8_t* rgb = &picture.rgb[size_t(sy) * size_t(w) * 3];
    for (int x = 0; x < w; ++x, rgb += 3) {
      uint8_t* p = table + idx[x] * 3;
      if (std::memcmp(p, rgb, 3) != 0) {
        // One index in two colours has no one-to-one table.
        if (seen[idx[x]]) return false;
        std::memcpy(p, rgb, 3);
      }
      seen[idx[x]] = true;
    }
  }
  return true;
}

bool GifCapture::WritePending(uint64_t endMicros) {
  Image image{};
  image.pixels = pending_.pixels.data();
  image.palette = pending_.palette;
  image.delay =
      int(std::min<uint64_t>(Hundredths(endMicros) - Hundredths(pending_.micros), uint64_t(1) << 30));
  const int w = outW_, h = outH_;
  int left = 0, top = 0, right = w - 1, bottom = h - 1;
  if (!headerWritten_) {
    globalPalette_ = pending_.palette;
    image.header = true;
  } else {
    // The rectangle of pixels whose index or colour differs from what the file shows so far.
    bool recoloured[256];
    bool anyRecoloured = false;
    for (int i = 0; i < 256; ++i) {
      recoloured[i] = std::memcmp(&pending_.palette[size_t(i) * 3], &canvas_.palette[size_t(i) * 3], 3) != 0;
      anyRecoloured |= recoloured[i];
    }
    left = w;
    right = -1;
    top = -1;
    for (int y = 0; y < h; ++y) {
      const uint8_t* a = &pending_.pixels[size_t(y) * size_t(w)];
      const uint8_t* b = &canvas_.pixels[size_t(y) * size_t(w)];
      if (anyRecoloured) {
        if (!RowRecoloured(a, b, w, recoloured)) continue;
        WidenSpanRecoloured(a, b, w, recoloured, left, right);
      } else {
        if (std::memcmp(a, b, size_t(w)) == 0) continue;
        WidenSpan(a, b, w, left, right);
      }
      if (top < 0) top = y;
      bottom = y;
    }
    // Nothing changed (the frame matches an earlier one): one unchanged pixel carries the delay.
    if (top < 0) left = right = top = bottom = 0;
  }
  image.localTable = pending_.palette != globalPalette_;
  image.left = left;
  image.top = top;
  image.width = right - left + 1;
  image.height = bottom - top + 1;
  if (headerWritten_ && !image.localTable && canvas_.palette == pending_.palette) Mask(image);
  if (!WriteImage(image)) return false;
  headerWritten_ = true;
  ++framesWritten_;
  // The canvas now takes the written frame's pixels.
  std::swap(canvas_, pending_);
  return true;
}

void GifCapture::Mask(Image& image) {
  // Pixels of the rectangle that stay as they are become transparent, in an index that no
  // changed pixel uses: the sprites move, the rest compresses to almost nothing.
  const int w = outW_;
  bool used[256] = {};
  size_t unchanged = 0;
  for (int y = image.top; y < image.top + image.height; ++y) {
    const uint8_t* a = &pending_.pixels[size_t(y) * size_t(w) + size_t(image.left)];
    const uint8_t* b = &canvas_.pixels[size_t(y) * size_t(w) + size_t(image.left)];
    for (int x = 0; x < image.width; ++x) {
      if (a[x] != b[x])
        used[a[x]] = true;
      else
        ++unchanged;
    }
  }
  int t = 0;
  while (t < 256 && used[t]) ++t;
  if (t == 256 || unchanged == 0) return;
  std::vector<uint8_t>& out = masked_;
  out.resize(size_t(image.width) * size_t(image.height));
  uint8_t* o = out.data();
  for (int y = image.top; y < image.top + image.height; ++y) {
    const uint8_t* a = &pending_.pixels[size_t(y) * size_t(w) + size_t(image.left)];
    const uint8_t* b = &canvas_.pixels[size_t(y) * size_t(w) + size_t(image.left)];
    for (int x = 0; x < image.width; ++x) *o++ = a[x] == b[x] ? uint8_t(t) : a[x];
  }
  image.masked = out.data();
  image.transparent = t;
}

bool GifCapture::WriteImage(const Image& image) {
  if (image.header && !PutHeader(&image.palette)) return false;
  const int first = std::min(image.delay, kMaxDelay);
  if (!PutImage(image, image.left, image.top, image.width, image.height, first)) return false;
  // A still frame longer than one delay can hold goes on as unchanged single pixels.
  Image still = image;
  still.masked = nullptr;
  still.transparent = -1;
  for (int delay = image.delay - first; delay > 0; delay -= std::min(delay, kMaxDelay))
    if (!PutImage(still, 0, 0, 1, 1, std::min(delay, kMaxDelay))) return false;
  return true;
}

bool GifCapture::PutHeader(const std::array<uint8_t, 768>* palette) {
  EGifSetGifVersion(gif_, true);
  int ok;
  if (palette) {
    ColorTable table(*palette);
    ok = EGifPutScreenDesc(gif_, outW_, outH_, 8, 0, &table.map);
  } else {
    ok = EGifPutScreenDesc(gif_, outW_, outH_, 8, 0, nullptr);
  }
  // Loop forever, so that browsers keep playing it.
  static const uint8_t kLoop[3] = {1, 0, 0};
  ok = ok == GIF_OK && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
       EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
  return ok ? Flush() : GifFailed();
}

bool GifCapture::PutImage(const Image& image, int left, int top, int width, int height, int delay) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = image.masked ? image.transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&gcb, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) return GifFailed();
  int ok;
  if (image.localTable) {
    ColorTable table(image.palette);
    ok = EGifPutImageDesc(gif_, left, top, width, height, false, &table.map);
  } else {
    // giflib forgets a frame's local table when the next frame has none, without freeing it.
    if (gif_->Image.ColorMap) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    ok = EGifPutImageDesc(gif_, left, top, width, height, false, nullptr);
  }
  if (ok != GIF_OK) return GifFailed();
  for (int y = top; y < top + height; ++y) {
    const uint8_t* from = image.masked ? image.masked + size_t(y - top) * size_t(width)
                                       : image.pixels + size_t(y) * size_t(outW_) + size_t(left);
    std::memcpy(row_.data(), from, size_t(width));
    if (EGifPutLine(gif_, row_.data(), width) != GIF_OK) return GifFailed();
  }
  return Flush();
}

// giflib's bytes wait in memory and reach the file in large pieces, all through write(), so
// that after a failure the file can be cut back to a record's end with nothing left in between.
int GifCapture::Put(GifFileType* gif, const uint8_t* bytes, int length) {
  auto* self = static_cast<GifCapture*>(gif->UserData);
  if (self->writeErrno_ != 0) return 0;
  try {
    self->out_.insert(self->out_.end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    self->writeErrno_ = ENOMEM;
    return 0;
  }
  if (self->out_.size() >= kWriteChunk && !self->WriteOut()) return 0;
  return length;
}

bool GifCapture::WriteOut() {
  const int fd = fileno(file_);
  size_t at = 0;
  while (at < out_.size() && writeErrno_ == 0) {
    const ssize_t n = ::write(fd, out_.data() + at, out_.size() - at);
    if (n > 0) {
      at += size_t(n);
      written_ += uint64_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      writeErrno_ = n < 0 && errno != 0 ? errno : EIO;
    }
  }
  out_.clear();
  if (writeErrno_ == 0) return true;
  errno = writeErrno_;
  return false;
}

// Each record reaches the file as soon as it is complete, so a full disk shows at once and the
// file may end there.
bool GifCapture::Flush() {
  if (!WriteOut()) return false;
  wholeBytes_ = written_;
  return true;
}

bool GifCapture::GifFailed() {
  errno = writeErrno_ != 0 ? writeErrno_ : gif_->Error == E_GIF_ERR_NOT_ENOUGH_MEM ? ENOMEM : EIO;
  return false;
}

void CurrentPalette(uint8_t* palette768) {
  const auto& dac = platform::vga::State().dac;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette768[i * 3 + c] = platform::scanout::Widen(dac[i][c]);
}

}  // namespace modexkit::host
