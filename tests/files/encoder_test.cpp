/*
 * Checks the file layer's encoders by the bytes they store and by the slot arrays they keep. A
 * table test sends whole inputs through the fixture's EncodeBare and compares the finished file;
 * later tests open a slot themselves, feed it with EncodeSlotByte and look at InputFill,
 * SlotCount, BytesOut and SlotError between the calls. A method is given at the opening, or
 * written into SlotParams afterwards where an opening would refuse it or one slot serves several
 * methods. FilesTest restarts the file layer for each test, so no slot state carries over.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/pc/bios_data.h"
#include "platform/runtime/random.h"

using namespace fsys;

namespace {

class Encoder : public FilesTest {};

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 0x40..0x47 twice: sixteen bytes that agree in their upper five bits.
Bytes LowBitsVary() {
  // The low three bits run 000 001 010 011 100 101 110 111, which packed together are the bytes
  // 05h 39h 77h that the method 14 case expects twice.
  Bytes b;
  for (int k = 0; k < 16; ++k) b.push_back(uint8_t(0x40 + k % 8));
  return b;
}

// Method 24 below index 256 is the byte xor its index.
Bytes XorIndex(size_t n, uint8_t v) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(v ^ i));
  return b;
}

// Whole streams as they are stored (flushed at close).
TEST_F(Encoder, StoredBytesOfEachMethod) {
  struct Case {
    const char* what;
    uint8_t method;
    Bytes in, out;
  };
  // Run lengths can be checked by hand. Method 1 stores 00h, length - 1, byte, and a run ends with
  // the 255-byte buffer: 300 fives are 255 + 45, stored as 254 and 44. Methods 5, 6 and 7 add the
  // length to F0h, E0h and C0h, so 20, 40 and 70 equal bytes split into 15 + 5, 31 + 9 and 63 + 7.
  // Method 9 stores 127 + length: 130 fours are a run of 128 (255) and two single literals.
  const Case cases[] = {
      {"m0 stores unchanged", 0, {1, 2, 3}, {1, 2, 3}},
      {"m1 full buffer of one byte", 1, Repeat(255, 0x41), {0x00, 254, 0x41}},
      {"m1 run after a literal", 1, {0x41, 0x42, 0x42, 0x42}, {0x41, 0x00, 2, 0x42}},
      {"m1 pair and escape", 1, {7, 7, 0, 0}, {7, 7, 0x00, 1}},
      {"m2 counts the run itself", 2, {9, 9, 9, 0xC2}, {0xC2, 3, 9, 0xC2, 1, 0xC2}},
      {"m3 escape", 3, {0xE4, 1}, {0xE4, 0, 1}},
      {"m4 single escape", 4, {0xFF}, {0xFF, 0}},
      {"m1 run longer than a buffer", 1, Repeat(300, 5), {0x00, 254, 5, 0x00, 44, 5}},
      {"m5 flagged byte alone", 5, {0xF3}, {0xF1, 0xF3}},
      {"m5 run over the limit", 5, Repeat(20, 0x10), {0xFF, 0x10, 0xF5, 0x10}},
      {"m6 below and at the flag, a run over the limit",
       6,
       Join({{0xDF, 0xE0}, Repeat(40, 0x10)}),
       {0xDF, 0xE1, 0xE0, 0xFF, 0x10, 0xE9, 0x10}},
      {"m7 below and at the flag, a pair, a run over the limit",
       7,
       Join({{0xBF, 0xC0, 5, 5}, Repeat(70, 0x22)}),
       {0xBF, 0xC1, 0xC0, 0xC2, 5, 0xFF, 0x22, 0xC7, 0x22}},
      {"m8 byte below the flag", 8, {0x7F, 0x80}, {0x7F, 0x81, 0x80}},
      {"m9 literal then run", 9, {1, 2, 3, 3, 3}, {1, 1, 2, 130, 3}},
      {"m9 long run", 9, Repeat(130, 4), {255, 4, 0, 4, 0, 4}},
      {"m10 two characters", 10, {'A', 'B'}, {0x42, 0x88}},
      // Codes 21h, 21h (lower case folded), 3Fh, 10h: 100001 100001 111111 010000.
      {"m11 six bits a character", 11, {'A', 'a', '_', '0'}, {0x86, 0x1F, 0xD0}},
      {"m12 alphabet codes", 12, {' ', 'A', '.', '9'}, {0x00, 0x1F, 0xFE}},
      {"m13 escape as literal", 13, {0x00, 1}, {0x00, 0x00, 1}},
      {"m13 bytes that share bits", 13, Repeat(8, 0x80), {0x00, 8, 0xFF, 0x80}},
      // A packet of all sixteen (mask F8h, three packed bits each: 0..7 twice), then the
      // escape alone as a literal.
      {"m14 packet with packed bits, escape literal",
       14,
       Join({LowBitsVary(), {0xC2}}),
       {0xC2, 16, 0xF8, 0x40, 0x05, 0x39, 0x77, 0x05, 0x39, 0x77, 0xC2, 0x00}},
      {"m15 packet, escape literal", 15, Join({Repeat(8, 0x80), {0xE4}}), {0xE4, 8, 0xFF, 0x80, 0xE4, 0x00}},
      {"m16 packet of escapes, literal", 16, Join({Repeat(8, 0xFF), {0x01}}), {0xFF, 8, 0xFF, 0xFF, 0x01}},
      {"m20 running sum", 20, {5, 5, 5}, {5, 10, 15}},
      {"m21", 21, {5, 5, 5}, {5, uint8_t(5 - 10), uint8_t(5 - 2 * uint8_t(5 - 10))}},
      {"m22", 22, {5, 5, 5}, {5, uint8_t(5 ^ 5), uint8_t(5 ^ uint8_t(0 * 2))}},
      // Previous outputs 200, 200, 144: xor with the low bytes of 200, 400 and 432.
      {"m22 previous byte times the index", 22, {200, 0, 0, 8}, {200, 200, 144, 184}},
      {"m24", 24, {0, 0, 0}, {0, 1, 2}},
      {"m24 from index 256 on, minus the high byte", 24, Repeat(258, 0x0F),
       Join({XorIndex(256, 0x0F), {0x0E, 0x0D}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBare(c.method, c.in), c.out) << c.what;
    EXPECT_EQ(SlotError[0], 0) << c.what;
  }
}

TEST_F(Encoder, BufferedMethodsWaitFor255BytesAndTheFlushEmptiesTheInput) {
  OpenWriteSlot(0, "w.bin", 1, 0);
  // 254 bytes are only held. The 255th makes the encoder store the whole run as 00h, 254, 41h,
  // which is the 3 in BytesOut.
  for (int i = 0; i < 254; ++i) EncodeSlotByte(0, 0x41);
  EXPECT_EQ(InputFill[0], 254);
  EXPECT_EQ(BytesOut[0], 0u);
  EncodeSlotByte(0, 0x41);
  EXPECT_EQ(InputFill[0], 0);
  EXPECT_EQ(BytesOut[0], 3u);
  // SlotCount counts the bytes taken in, not the bytes stored: 255 against 3.
  EXPECT_EQ(SlotCount[0], 255u);
  EncodeSlotByte(0, 1);
  EncodeSlotByte(0, 2);
  // 1 and 2 form no run and are not the escape, so the flush adds them as two literals: 3 + 2 = 5.
  FlushEncoder(0);
  EXPECT_EQ(InputFill[0], 0);
  EXPECT_EQ(BytesOut[0], 5u);
  EXPECT_EQ(SlotMode[0], kModeWrite);  // the flushing bit is cleared again
  // Dropping three bytes from an empty buffer must leave the fill at 0, not wrap below it.
  DropInput(0, 3);
  EXPECT_EQ(InputFill[0], 0);
  CloseSlot(0);
}

TEST_F(Encoder, DropInputMovesTheRestToTheFront) {
  OpenWriteSlot(0, "w.bin", 1, 0);
  for (uint8_t v : {1, 2, 3, 4, 5}) EncodeSlotByte(0, v);
  // Five bytes are too few to start the encoder, so they are still in the buffer; dropping two
  // leaves 3, 4, 5 at indexes 0 to 2.
  DropInput(0, 2);
  EXPECT_EQ(InputFill[0], 3);
  EXPECT_EQ(SlotInput[0][0], 3);
  EXPECT_EQ(SlotInput[0][2], 5);
  DropInput(0, 3);
  EXPECT_EQ(InputFill[0], 0);
  CloseSlot(0);
}

TEST_F(Encoder, PackCharCodesAndBadCharacters) {
  struct Case {
    uint8_t method, ch, code;
    bool bad;
  };
  // A refused character still gets a code: in method 10 a 9 becomes (9 - 32) & 7Fh = 105. In
  // method 12 both the space and '!' give 0, so only BadChars tells them apart.
  const Case cases[] = {
      {10, ' ', 0, false},
      {10, 156, 124, false},
      {10, 225, 125, false},
      {10, 10, 126, false},
      {10, 13, 127, false},
      {10, 9, (9 - 32) & 0x7F, true},
      {10, 200, (200 - 32) & 0x7F, true},
      {11, 'A', 33, false},
      {11, 'a', 33, true},
      {11, '_', 63, false},
      {11, '~', 62, true},
      {11, 31, 63, true},
      {12, ' ', 0, false},
      {12, 'a', 27, false},
      {12, '.', 63, false},
      {12, '!', 0, true},
      {12, 0, 0, true},
  };
  OpenCountSlot(0, 0);
  for (const Case& c : cases) {
    // PackChar goes by the method in SlotParams, so one open slot serves the cases of three
    // methods.
    SlotParams[0][0] = c.method;
    BadChars[0] = 0;
    EXPECT_EQ(PackChar(0, c.ch), c.code) << int(c.method) << " " << int(c.ch);
    EXPECT_EQ(BadChars[0], c.bad ? 1u : 0u) << int(c.method) << " " << int(c.ch);
  }
  CloseSlot(0);
}

TEST_F(Encoder, Method23SeedsFromTheTickCountAndReseedsEvery128Bytes) {
  platform::Poke32(platform::BiosData(platform::bda::kTicks), 0x00012345);
  platform::RandSeed = 0x00012345;
  // With the generator seeded from the same number as the tick count, one draw here predicts the
  // seed byte the encoder will store.
  const uint8_t seed = uint8_t(platform::Random(256));
  Bytes in(300, 0);
  const Bytes out = EncodeBare(23, in);
  // 300 input bytes plus a seed before input bytes 0, 128 and 256. Each earlier seed shifts the
  // next by one, which puts them at 0, 128 + 1 and 256 + 2.
  ASSERT_EQ(out.size(), 303u);
  EXPECT_EQ(out[0], seed);
  EXPECT_EQ(out[129], seed);  // same tick, same seed before input byte 128
  EXPECT_EQ(out[258], seed);
}

// Openings refuse these numbers; a program that writes one into SlotParams of an open slot
// still meets the encoder's own refusal.
TEST_F(Encoder, UndefinedMethodsAreError19WithCountersReset) {
  for (uint8_t method : {17, 18, 19}) {
    OpenWriteSlot(0, "u.bin", 0, 0);
    SlotParams[0][0] = method;
    // These ten bytes are taken and counted; the refusal comes only with the flush, which then
    // clears the counters.
    for (int i = 0; i < 10; ++i) EncodeSlotByte(0, uint8_t(i));
    EXPECT_EQ(SlotCount[0], 10u);
    FlushEncoder(0);
    EXPECT_EQ(SlotError[0], kErrMethod) << int(method);
    EXPECT_EQ(SlotCount[0], 0u);
    EXPECT_EQ(SlotLength[0], 0u);
    EXPECT_EQ(InputFill[0], 0);
    EXPECT_EQ(BytesOut[0], 0u);
    CloseSlot(0);
  }
  OpenWriteSlot(0, "u.bin", 0, 0);
  SlotParams[0][0] = 25;
  // Method 25 is refused at the first byte, without a flush.
  EncodeSlotByte(0, 1);
  EXPECT_EQ(SlotError[0], kErrMethod);
  EXPECT_EQ(SlotCount[0], 0u);
  CloseSlot(0);
  EXPECT_TRUE(ReadHostFile(Path("u.bin")).empty());
  OpenReadSlot(1, "u.bin", 0, 18);
  EXPECT_EQ(SlotError[1], kErrMethod);
  EXPECT_EQ(SlotEof[1], 1);
  CloseSlot(1);
}

TEST_F(Encoder, ASlotNotOpenForWritingTakesNothing) {
  // Slot 3 was never opened here: the byte is dropped silently, with no count and no error.
  EncodeSlotByte(3, 1);
  EXPECT_EQ(SlotCount[3], 0u);
  EXPECT_EQ(InputFill[3], 0);
  EXPECT_EQ(SlotError[3], 0);
}

}  // namespace
