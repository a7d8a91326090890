// Animated GIF captures of the scanned-out picture: every frame that was shown, at one output
// size, with delays that follow emulated time.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_internal.h"
#include "platform_internal.h"

struct GifFileType;

namespace modexkit::host {

// Every frame that was shown, as an animated GIF at a fixed output size (the window's 4:3
// picture, nearest neighbour), so that mode changes keep one picture size. Pixel values are the
// DAC indices and the colour tables the DAC palette, so a 256-colour picture is stored exactly.
//
// A frame is written once the next one (or Finish) tells how long it was shown. A frame equal
// to the one before (pixels and palette) lengthens it; a frame shown for less than the
// hundredth of a second that the delays count in is dropped, so the total stays exact. Only
// the rectangle that changed is stored, over the frames before it.
//
// The caller only copies each frame into one of a few reused buffers; an encoder thread of the
// capture's own scales, compares, masks and compresses them in order. No frame is dropped: when
// every buffer is taken, AddFrame waits for one. A failed write therefore shows a call or more
// later. The bytes of the file do not depend on the number of buffers or on timing.
class GifCapture {
 public:
  static constexpr int kDefaultQueueDepth = 4;
  // `queueDepth` frames can wait for the encoder; 0 encodes each frame on the caller's thread.
  explicit GifCapture(int queueDepth = kDefaultQueueDepth);
  GifCapture(const GifCapture&) = delete;
  GifCapture& operator=(const GifCapture&) = delete;
  ~GifCapture();  // finishes an active capture at the last frame's time

  // Starts writing `path` at outW x outH pixels; false with errno set when it cannot (EBUSY
  // while a capture is active, ENOMEM without the memory for its pictures).
  bool Start(const std::string& path, int outW, int outH, WriteMode mode = WriteMode::Replace);
  bool Active() const { return active_; }
  // The scanned-out picture that is shown from emulated time `micros` on, with the DAC's 256
  // colours as 8-bit RGB (768 bytes). An earlier time than the last frame's counts as that
  // time. A picture whose index shows two colours cannot be stored one to one and is left out
  // (the capture goes on). False with errno set: EINVAL for a picture of no size; anything else
  // when writing an earlier frame failed or memory ran out. The capture is then over: its file
  // ends after the last frame that was written whole (KeptFrames), or is removed when no frame
  // was.
  bool AddFrame(const platform::scanout::Picture& picture, const uint8_t* palette768, uint64_t micros);
  // Ends the file: the last frame lasts until `micros`. False (errno set) when anything could
  // not be written, with the file kept or removed as for AddFrame.
  bool Finish(uint64_t micros);
  // After a failure: the frames the file kept, ended by its trailer; 0 when it was removed (or
  // is no regular file, which is left as it is).
  int KeptFrames() const { return keptFrames_; }
  // Processor time the encoder thread has used (seconds), after Finish or a failure.
  double EncoderSeconds() const { return encoderSeconds_; }

 private:
  struct Frame {
    std::vector<uint8_t> pixels;  // outW × outH DAC indices
    std::array<uint8_t, 768> palette{};
    uint64_t micros = 0;
  };
  // A shown frame as the caller hands it over: the scan-out and the DAC colours.
  struct Shown {
    int width = 0, height = 0;
    std::vector<uint8_t> index, rgb;
    std::array<uint8_t, 768> palette{};
    uint64_t micros = 0;
  };
  // One frame's records for the file.
  struct Image {
    const uint8_t* pixels;  // the whole output picture
    std::array<uint8_t, 768> palette;
    bool header;      // the file's header first, with `palette` as the global table
    bool localTable;  // `palette` differs from the global table
    int left, top, width, height;
    int delay;  // hundredths; more than one image can hold goes on in unchanged pixels
    // The rectangle with its unchanged pixels as `transparent` (width × height), or none.
    const uint8_t* masked = nullptr;
    int transparent = -1;
  };

  // Ends the capture after the caller's own failure (errno): the encoder stops, the file keeps
  // what was written whole.
  bool Abandon(int error);
  bool TakeFailure();  // false with errno set when the encoder has failed, the capture then over
  void Close();        // the thread joined, the capture inactive
  // One frame, or without one the end of the file, on the encoder's side; a failure ends the
  // file as Salvage says.
  bool Process(const Shown* shown, uint64_t finishMicros);

  // The encoder's side; each returns false with errno set.
  void EncoderLoop();
  bool Encode(const Shown& shown);
  bool EncodeFinish(uint64_t micros);
  void Salvage(int error);  // after a failure: the file ends after its last whole frame, or goes
  static int Put(GifFileType* gif, const uint8_t* bytes, int length);
  uint64_t Hundredths(uint64_t micros) const;  // since the first frame, rounded
  bool Scale(const Shown& shown);              // into next_; false: no one-to-one colour table
  bool MatchColours(const Shown& shown);
  bool WritePending(uint64_t endMicros);
  void Mask(Image& image);
  bool WriteImage(const Image& image);
  bool PutHeader(const std::array<uint8_t, 768>* palette);
  bool PutImage(const Image& image, int left, int top, int width, int height, int delay);
  bool GifFailed();
  bool WriteOut();  // the bytes giflib has handed over, to the file
  bool Flush();     // the same, at the end of a whole record: the file may end here

  const int depth_;
  bool active_ = false;
  int keptFrames_ = 0;
  double encoderSeconds_ = 0;

  // The queue of shown frames: the caller fills slots_[(head_ + count_) % depth], the encoder
  // takes slots_[head_]. Each side touches a slot only while it is its own.
  std::vector<Shown> slots_;
  int head_ = 0, count_ = 0;
  bool finishing_ = false;
  uint64_t finishMicros_ = 0;
  int abandon_ = 0;    // the caller's errno that ends the capture
  int failed_ = 0;     // the encoder's errno; it has stopped
  bool done_ = false;  // the encoder has stopped, after finishing or failing
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread encoder_;

  // Everything below belongs to the encoder.
  FILE* file_ = nullptr;
  GifFileType* gif_ = nullptr;
  std::string path_;
  bool regular_ = false;
  int writeErrno_ = 0;        // what the first failed write said, kept past giflib's own clean-up
  std::vector<uint8_t> out_;  // bytes giflib has produced that are not in the file yet
  uint64_t written_ = 0;      // bytes in the file
  uint64_t wholeBytes_ = 0;   // the file up to the end of its last whole record
  int framesWritten_ = 0;     // frames whole in the file
  int outW_ = 0, outH_ = 0;
  std::vector<uint8_t> masked_;
  std::vector<uint8_t> row_;  // giflib masks lines in place

  // The picture as the file composes it so far, and its colours.
  Frame canvas_;
  bool headerWritten_ = false;
  std::array<uint8_t, 768> globalPalette_{};
  // The frame shown now, waiting for its length, and the frame being scaled.
  Frame pending_, next_;
  bool hasPending_ = false;
  uint64_t firstMicros_ = 0;

  // Output column -> source column for the current source width.
  std::vector<int> columns_;
  int columnsFor_ = 0;
};

// The DAC's 256 colours as the scan-out shows them (8-bit RGB), for AddFrame.
void CurrentPalette(uint8_t* palette768);

}  // namespace modexkit::host
