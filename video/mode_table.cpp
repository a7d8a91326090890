// The table of screen modes and the queries on it.
#include <string>

#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"

namespace zfmx2 {

namespace {

// Entries start at 1, which leaves 0 free to mean no mode.
bool ValidIndex(uint16_t index) { return index >= 1 && index <= VideoState.ModeCount; }

// Doubling shows each row on two scan lines, so index 1 (400 lines) gives 200 rows. The mask keeps
// the index inside ScanLines.
uint16_t HeightOf(uint8_t lineIndex, uint8_t doubleScan) {
  const uint16_t lines = ScanLines[lineIndex & 7];
  return doubleScan ? uint16_t(lines / 2) : lines;
}

// Reaches 2 only when both width and height are standard: 320×200 scores 2, 320×256 scores 1.
int StandardScore(uint16_t w, uint16_t h) {
  int score = (w == 320 || w == 360) ? 1 : 0;
  switch (h) {
    case 175:
    case 200:
    case 240:
    case 350:
    case 400:
    case 480:
      ++score;
      break;
    default:
      break;
  }
  return score;
}

void Store(uint16_t index, uint8_t widthQuads, uint8_t doubleScan, uint8_t lineIndex, uint8_t planar) {
  VideoState.WidthQuads[index] = widthQuads;
  VideoState.DoubleScan[index] = doubleScan;
  VideoState.LineIndex[index] = lineIndex;
  VideoState.Planar[index] = planar;
}

}  // namespace

// A mode's number is its place in this loop order, so reordering the lists or changing the tests
// renumbers modes. Pass 1 takes the sizes that score 2, pass 2 the rest. Modes 1 to 12 are planar,
// from 320×175 to 360×480.
void BuildModeTable(bool standardOnly, bool sizeLimit) {
  VideoState.ModeCount = 0;
  const int passes = standardOnly ? 1 : 2;
  for (int pass = 1; pass <= passes; ++pass) {
    for (uint8_t planar : PlanarList) {
      for (uint8_t quads : WidthList) {
        for (uint8_t dbl : DoubleScanList) {
          for (uint8_t line : LineIndexOrder) {
            const uint16_t w = uint16_t(quads * 4);
            const uint16_t h = HeightOf(line, dbl);
            uint32_t pageSize = uint32_t(w) * h;
            if (planar) pageSize /= 4;
            const bool narrow = w == 128 || w == 160 || w == 256;
            const int score = StandardScore(w, h);
            // 300 rows come from 300 single lines or 600 doubled ones; narrow widths keep the
            // doubled form and the others the single one, so no size is listed twice.
            if ((ReserveMode13 && w == 320 && h == 200 && !planar) || (h == 300 && narrow && dbl == 0) ||
                (h == 300 && !narrow && dbl == 1) || (pass == 1 ? score != 2 : score == 2) ||
                (sizeLimit && (w > 400 || h > 512))) {
              pageSize = 0;
            }
            // Exactly 65536 bytes still fits: 256×256 linear, or 512×512 planar at a quarter of
            // its pixels.
            if (pageSize == 0 || pageSize > 65536) continue;
            ++VideoState.ModeCount;
            Store(VideoState.ModeCount, quads, dbl, line, planar);
            if (ReserveMode13 && VideoState.ModeCount == 12) ++VideoState.ModeCount;
          }
        }
      }
    }
  }
  if (ReserveMode13) Store(13, 80, 1, 1, 0);
}

uint8_t FindMode(uint16_t width, uint16_t height, uint16_t planar) {
  for (uint16_t i = 1; i <= VideoState.ModeCount; ++i) {
    if (ModeWidth(i) == width && ModeHeight(i) == height && VideoState.Planar[i] == planar) return uint8_t(i);
  }
  return 0;
}

void SetModeBySize(uint16_t width, uint16_t height, uint16_t planar) {
  const uint8_t index = FindMode(width, height, planar);
  // Without DriverInit, SetMode makes its own note, so this one is held back.
  if (index == 0 && platform::checks::On() && detail::DriverReady()) {
    platform::checks::Note(platform::checks::Mistake::kNoSuchModeSize,
                           "zfmx2::SetModeBySize(" + std::to_string(width) + ", " + std::to_string(height) +
                               ", " + std::to_string(planar) +
                               ") names no mode of the table, so the mode stays as it was",
                           "pick a size the table has (zfmx2::FindMode finds it; q7 --modes lists them)");
  }
  SetMode(index);
}

uint16_t ModeWidth(uint16_t index) {
  return ValidIndex(index) ? uint16_t(VideoState.WidthQuads[index] * 4) : 0;
}

uint16_t ModeHeight(uint16_t index) {
  return ValidIndex(index) ? HeightOf(VideoState.LineIndex[index], VideoState.DoubleScan[index]) : 0;
}

// -1 marks a bad index, since 0 already means linear.
int16_t ModePlanar(uint16_t index) { return ValidIndex(index) ? int16_t(VideoState.Planar[index]) : -1; }

uint16_t ModePageCount(uint16_t index) {
  if (!ValidIndex(index)) return 0;
  // Rounds up to 8 pixels, so 180 counts as 184, the line length ApplyModeState uses. 320×200
  // gives 65536 / 64000 = 1 page linear and 262144 / 64000 = 4 planar.
  const uint32_t w8 = (uint32_t(ModeWidth(index)) + 7) & ~7u;
  const uint32_t pixels = w8 * ModeHeight(index);
  if (pixels == 0) return 0;
  return uint16_t((VideoState.Planar[index] ? 4u * 65536u : 65536u) / pixels);
}

}  // namespace zfmx2
