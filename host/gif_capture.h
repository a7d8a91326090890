// Animated GIF captures of the scanned-out picture: every frame that was shown, at one output
// size, with delays that follow emulated time.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "host/png.h"
#include "platform/vga/scanout.h"

struct GifFileType;

namespace host {

// Every frame that was shown, as an animated GIF at a fixed output size (the window's 4:3
// picture, nearest neighbour), so that mode changes keep one picture size. Pixel values are the
// DAC indices and the colour tables the DAC palette, so a 256-colour picture is stored exactly.
//
// A frame is written once the next one (or Finish) tells how long it was shown. A frame equal
// to the one before (pixels and palette) lengthens it; a frame shown for less than the
// hundredth of a second that the delays count in is dropped, so the total stays exact. Only
// the rectangle that changed is stored, over the frames before it. The compression runs on a
// second thread while the caller goes on, so a failed write shows one call later.
class GifCapture {
 public:
  GifCapture() = default;
  GifCapture(const GifCapture&) = delete;
  GifCapture& operator=(const GifCapture&) = delete;
  ~GifCapture();  // finishes an active capture at the last frame's time

  // Starts writing `path` at outW x outH pixels; false with errno set when it cannot (EBUSY
  // while a capture is active).
  bool Start(const std::string& path, int outW, int outH, WriteMode mode = WriteMode::Replace);
  bool Active() const { return file_ != nullptr; }
  // The scanned-out picture that is shown from emulated time `micros` on, with the DAC's 256
  // colours as 8-bit RGB (768 bytes). An earlier time than the last frame's counts as that
  // time. False with errno set: EINVAL for a picture that cannot be stored one to one (the
  // capture goes on); anything else when writing an earlier frame failed (the capture is then
  // over and its file removed).
  bool AddFrame(const platform::scanout::Picture& picture, const uint8_t* palette768, uint64_t micros);
  // Ends the file: the last frame lasts until `micros`. False (errno set) when anything could
  // not be written; the file is then removed like a failed PNG.
  bool Finish(uint64_t micros);

 private:
  struct Frame {
    std::vector<uint8_t> pixels;  // outW × outH DAC indices
    std::array<uint8_t, 768> palette{};
    uint64_t micros = 0;
  };
  // One frame's records for the file, as the writing thread receives them.
  struct Image {
    const uint8_t* pixels;  // the whole output picture, left alone until the write is done
    std::array<uint8_t, 768> palette;
    bool header;      // the file's header first, with `palette` as the global table
    bool localTable;  // `palette` differs from the global table
    int left, top, width, height;
    int delay;  // hundredths; more than one image can hold goes on in unchanged pixels
    // The rectangle with its unchanged pixels as `transparent` (width × height), or none.
    const uint8_t* masked = nullptr;
    int transparent = -1;
  };

  static int Put(GifFileType* gif, const uint8_t* bytes, int length);
  uint64_t Hundredths(uint64_t micros) const;  // since the first frame, rounded
  bool Scale(const platform::scanout::Picture& picture, const uint8_t* palette768);
  bool MatchColours(const platform::scanout::Picture& picture);
  bool WritePending(uint64_t endMicros);
  void Mask(Image& image);
  bool AwaitWrite();
  // On the writing thread; each returns false with errno set.
  bool WriteImage(const Image& image);
  bool PutHeader(const std::array<uint8_t, 768>* palette);
  bool PutImage(const Image& image, int left, int top, int width, int height, int delay);
  bool GifFailed();
  bool Flush();
  bool Fail();

  FILE* file_ = nullptr;
  GifFileType* gif_ = nullptr;
  std::string path_;
  bool regular_ = false;
  int writeErrno_ = 0;  // what the last failed write said, kept past giflib's own clean-up
  int outW_ = 0, outH_ = 0;
  std::future<int> writing_;  // the image being written: 0 or errno
  std::vector<uint8_t> masked_[2];  // one written, one being filled
  int maskedNext_ = 0;
  std::vector<uint8_t> row_;  // the writing thread's copy of a row: giflib masks lines in place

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

}  // namespace host
