// The content the program generates at start-up: font, mode choice, engine memory blocks,
// sprites, block designs, level planes, colour tables, palette and shade tables.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/real6.h"

namespace q7 {

// The 2048 font bytes (scrambled until DescrambleFont has run) in emulated memory, and their
// far address for the driver's text operation.
uint8_t* FontData();
platform::FarPtr FontAddress();
platform::Real6& FontStep();
// Puts the scrambled bytes back, as loading the program would (power-on clears memory).
void ResetFont();
void DescrambleFont();

extern uint16_t SmallestMode;
extern uint16_t BiggestMode;
void ScanModes();

// 256 colours of red, green, blue with 8-bit components, in emulated memory.
uint8_t* Palette();
platform::FarPtr PaletteAddress();

// Allocates the map and block memory; stops the program with a message when a block comes
// back smaller than asked (before any video mode is set).
void AllocLevelMemory();
void MakeSprites();
void MakeBlockDesign(uint8_t design);
// Spreads every block into the 32x32 layout that the new renderer reads.
void MakeDoubledLayout();
void MakePlanes();
void MakeColourTables();
// Reads the BIOS palette and puts the program's own entries 250..255 over it.
void LoadPalette();
void MakeShadeTables();
uint8_t NearestColour(const uint8_t* pal, uint8_t r, uint8_t g, uint8_t b);

// Sheet layout of the sprite images.
constexpr uint16_t kSheetBytes = 12288;
constexpr uint16_t kPointerShape = 5;

// The engine's memory blocks, in bytes.
constexpr int32_t kMapBytes = 65536;
constexpr int32_t kBlockBytes = 65536;
constexpr int32_t kShapeTableBytes = 42;
constexpr int32_t kRemapBytes = 256;
constexpr int32_t kNibblePaletteBytes = 16;
constexpr int32_t kShadeTableBytes = 1280;

}  // namespace q7
