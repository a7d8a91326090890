// ZFMX2: the Mode X video driver. A table of 172 screen modes built at start-up, the VGA
// register programming that sets them, pages and page flipping, clipping, pixels, filled
// rectangles, scaled 8×8 text and the palette. Its public state is VideoState (video_state.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "modexkit/pc/memory.h"
#include "modexkit/video_state.h"

namespace zfmx2 {

constexpr const char* kUnitId = "*U:ZFMX2___/v00.25:mode_x_work";

// Driver start-up: identification, status port, linear pixel operations, the mode table and
// the exit hook. DriverExit only unchains the hook: the text mode is the program's business.
void DriverInit();
void DriverExit();

// Constant tables.
inline constexpr uint8_t WidthList[10] = {80, 90, 64, 100, 32, 40, 45, 110, 128, 96};
inline constexpr uint8_t DoubleScanList[2] = {1, 0};
inline constexpr uint8_t LineIndexOrder[7] = {2, 1, 3, 4, 5, 6, 7};
inline constexpr uint8_t PlanarList[2] = {1, 0};
inline constexpr uint16_t ScanLines[8] = {0, 400, 350, 480, 512, 300, 600, 384};
inline constexpr uint8_t SyncPolarity[8] = {0, 1, 2, 3, 3, 2, 3, 1};
inline constexpr uint8_t ReserveMode13 = 1;
inline constexpr uint8_t PlaneMasks[4] = {0x01, 0x02, 0x04, 0x08};
inline constexpr uint8_t LeftEdgeMasks[4] = {0x0F, 0x0E, 0x0C, 0x08};
inline constexpr uint8_t RightEdgeMasks[4] = {0x01, 0x03, 0x07, 0x0F};
inline constexpr uint8_t BitMasks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Mode table.
void BuildModeTable(bool standardOnly, bool sizeLimit);
void SetMode(uint16_t index);
uint8_t FindMode(uint16_t width, uint16_t height, uint16_t planar);
void SetModeBySize(uint16_t width, uint16_t height, uint16_t planar);
uint16_t ModeWidth(uint16_t index);
uint16_t ModeHeight(uint16_t index);
int16_t ModePlanar(uint16_t index);
uint16_t ModePageCount(uint16_t index);

// Pages and clipping.
void SetActivePage(uint16_t page);
void ShowPage(uint16_t page);
void WaitRetrace();
void ClearPage(uint8_t page, uint8_t colour);
void SetClipWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Drawing. The pixel operations are reached through VideoState.PutPixel and its siblings.
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// Text flags.
constexpr uint16_t kTextGlyph = 1;       // draw glyph pixels in the colour
constexpr uint16_t kTextBackground = 2;  // draw background pixels in the background colour
constexpr uint16_t kTextNinthRow = 4;    // a ninth row below the glyph; the box grows by height div 8
constexpr uint16_t kTextUnderline = 8;   // with kTextNinthRow: the ninth row is a glyph row

// `font` is a Font8x8: 256 glyphs of 8 bytes, one byte per row, bit 7 leftmost. The text is cut
// to 255 characters.
void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              const uint8_t* font, uint16_t colour, uint16_t background, std::string_view text);
void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              platform::FarPtr font, uint16_t colour, uint16_t background, std::string_view text);

// Palette tables: 768 bytes, red, green, blue of colours 0..255, components 0..255.
void SetPalette(const uint8_t* palette);
void SetPalette(platform::FarPtr palette);
void GetPalette(uint8_t* palette);
void GetPalette(platform::FarPtr palette);

// Internal to the driver: the state update of a mode change and the layout's pixel operations.
void ApplyModeState(uint16_t index);
void SelectPixelOperations(bool planar);

}  // namespace zfmx2
