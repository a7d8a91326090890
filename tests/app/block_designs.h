// A few block images of the four designs, drawn out by hand: one character a pixel, row by
// row; each picture comes with the byte that every character stands for.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct BlockPicture {
  int design;  // 0..3 for A..D
  int block;
  const char* const* rows;  // 16 rows of 16 characters
  std::string legend;       // pairs: a character, then its byte
};

// Design A, block 9: the cross in the top-left quarter, the bottom-right quarter filled with 9
// around the inner square of 8; '.' is 255.
inline const char* const kDesignA9Rows[16] = {
    "9......9........", ".9....9.........", "..9..9..........", "...99...........",
    "...99...........", "..9..9..........", ".9....9.........", "9......9........",
    "........99999999", "........98888889", "........98888889", "........98888889",
    "........98888889", "........98888889", "........98888889", "........99999999"};
inline const BlockPicture kDesignA9 = {0, 9, kDesignA9Rows, {'9', 9, '8', 8, '.', char(255)}};

// The byte a picture shows at (x, y).
inline uint8_t PictureByte(const BlockPicture& p, int x, int y) {
  const char c = p.rows[y][x];
  for (size_t k = 0; k + 1 < p.legend.size(); k += 2)
    if (p.legend[k] == c) return uint8_t(p.legend[k + 1]);
  ADD_FAILURE() << "character " << c << " is not in the legend";
  return 0;
}
