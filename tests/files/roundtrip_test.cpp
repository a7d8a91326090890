/*
 * Data from a seeded generator goes out through a write slot, comes back through a read slot and
 * is compared byte for byte with what the method should preserve. Expected gives that: the input
 * itself for most methods, and for the three text methods the input mapped through Represent,
 * which also says how many characters count as bad. The slots are global state, so a slot is
 * closed before it is opened again. Later tests disturb the stream with buffer resizes,
 * interleaved slots and random stored bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fixture.h"
#include "platform/pc/bios_data.h"
#include "platform/runtime/random.h"

using namespace fsys;

namespace {

const uint8_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24};
// Lengths lie on both sides of 128, 256 and 510, where a counter or packet limit that is off by
// one would show, and start at 0 for the empty stream.
const size_t kLengths[] = {0, 1, 2, 3, 127, 128, 129, 254, 255, 256, 257, 510, 511, 1000, 4099};
// Exactly 64 characters: the space, 26 capitals, 26 small letters, ten digits and the full stop.
// Represent and Make both rely on that count, which leaves out the closing zero.
constexpr char kAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.";

bool IsText(uint8_t m) { return m >= 10 && m <= 12; }

// What a text method gives back for a character, and whether it counts as bad.
uint8_t Represent(uint8_t m, uint8_t ch, bool& bad) {
  // Codes have 7 bits: 32..156 become 0..124, and 125, 126 and 127 stand for 225, 10 and 13. A bad
  // character is wrapped, not replaced: 200 gives 168 & 127 = 40 and reads back as 72, while 157
  // gives 125 and reads back as 225.
  if (m == 10) {
    bad = !((ch >= 32 && ch <= 156) || ch == 225 || ch == 10 || ch == 13);
    if (ch == 225 || ch == 10 || ch == 13) return ch;
    const uint8_t code = (ch - 32) & 0x7F;  // a bad character may land on a special code
    return code == 125 ? 225 : code == 126 ? 10 : code == 127 ? 13 : uint8_t(code + 32);
  }
  // Codes have 6 bits for 32..95. Small letters count as bad but still come back as capitals: 'a'
  // is 97, 65 & 63 = 1, flipping 0x20 gives 33, and adding 32 gives 65, 'A'.
  if (m == 11) {
    bad = ch < 32 || ch > 95;
    uint8_t code = uint8_t(ch - 32) & 0x3F;
    if (ch >= 96 && ch <= 127) code ^= 0x20;
    return uint8_t(code + 32);
  }
  // Here a character outside the alphabet has no code to wrap to and comes back as a space.
  const char* at = ch == 0 ? nullptr : static_cast<const char*>(std::memchr(kAlphabet, ch, 64));
  bad = at == nullptr;
  return bad ? ' ' : ch;
}

enum class Kind { kRandom, kRuns, kNoRuns, kEscapes, kSharedBits, kText };
const Kind kKinds[] = {Kind::kRandom,  Kind::kRuns,       Kind::kNoRuns,
                       Kind::kEscapes, Kind::kSharedBits, Kind::kText};
const char* Name(Kind k) {
  static const char* names[] = {"random", "runs", "no runs", "escapes", "shared bits", "text"};
  return names[int(k)];
}

// Appends pieces until at least n bytes are there. The generator is shared by successive calls, so
// adding or reordering cases changes the data of all later ones, though each run of the test
// repeats the same sequence.
Bytes Make(Kind kind, size_t n, uint8_t method, std::mt19937& rng) {
  static const uint8_t special[] = {0x00, 0xC2, 0xE4, 0xFF, 0xF0, 0x80, 0x7F, 0x01};
  auto byte = [&] { return uint8_t(rng()); };
  Bytes b;
  while (b.size() < n) {
    switch (kind) {
      case Kind::kRandom:
        b.push_back(byte());
        break;
      case Kind::kRuns: {
        const uint8_t v = rng() % 2 ? special[rng() % 8] : byte();
        b.insert(b.end(), 1 + rng() % 400, v);
        break;
      }
      case Kind::kNoRuns: {
        uint8_t v = byte();
        // The cast wraps 255 to 0, so the replacement still differs from the byte before it.
        if (!b.empty() && v == b.back()) v = uint8_t(v + 1);
        b.push_back(v);
        break;
      }
      case Kind::kEscapes:
        b.push_back(special[rng() % 8]);
        break;
      // Groups of 1 to 40 bytes with the same high nibble and random low nibbles, as material for
      // the mask methods.
      case Kind::kSharedBits: {
        const uint8_t high = uint8_t(byte() & 0xF0);
        for (int k = 0, len = 1 + int(rng() % 40); k < len; ++k) b.push_back(uint8_t(high | (byte() & 0x0F)));
        break;
      }
      case Kind::kText:
        // Each text method gets characters it can represent, so this kind yields no bad ones: 32 +
        // 0..124 reaches 156 for method 10, and 32 + 0..63 reaches 95 for method 11.
        if (method == 10) {
          static const uint8_t extra[] = {225, 10, 13};
          b.push_back(rng() % 10 == 0 ? extra[rng() % 3] : uint8_t(32 + rng() % 125));
        } else if (method == 11) {
          b.push_back(uint8_t(32 + rng() % 64));
        } else if (method == 12) {
          b.push_back(uint8_t(kAlphabet[rng() % 64]));
        } else {
          b.push_back(uint8_t(32 + rng() % 95));
        }
        break;
    }
  }
  // Runs and shared-bit groups can overshoot n; the surplus is cut off here.
  b.resize(n);
  return b;
}

Bytes Expected(uint8_t method, const Bytes& in, uint32_t& bad) {
  bad = 0;
  if (!IsText(method)) return in;
  Bytes out;
  for (uint8_t ch : in) {
    bool isBad = false;
    out.push_back(Represent(method, ch, isBad));
    bad += isBad;
  }
  return out;
}

// Tests the end flag before each read, so the flag must be up as soon as the last byte is handed
// out, and right after opening for an empty stream. If it came one read late, the result would be
// a byte too long.
Bytes ReadAll(uint8_t slot) {
  Bytes out;
  while (SlotEof[slot] == 0) out.push_back(ReadSlotByte(slot));
  return out;
}

class RoundTrip : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // Gives every test the same starting tick count in the BIOS data, so nothing derived from the
    // clock varies between runs.
    platform::Poke32(platform::BiosData(platform::bda::kTicks), 0x0009A1B2);
  }
};

TEST_F(RoundTrip, EveryMethodKindAndLengthReadsBackWhatWasWritten) {
  std::mt19937 rng(7);
  for (uint8_t method : kMethods) {
    for (Kind kind : kKinds) {
      for (size_t n : kLengths) {
        SCOPED_TRACE(testing::Message()
                     << "method " << int(method) << ", " << Name(kind) << ", " << n << " bytes");
        const Bytes in = Make(kind, n, method, rng);
        uint32_t bad = 0;
        const Bytes want = Expected(method, in, bad);

        OpenWriteSlot(0, "rt.bin", method, kDirHeader);
        WriteSlotBlock(0, in.data(), uint32_t(in.size()));
        CloseSlot(0);
        EXPECT_EQ(BadChars[0], bad);
        ASSERT_EQ(SlotError[0], 0);
        ASSERT_EQ(SlotIoResult[0], 0);
        // BytesOut leaves out the header, so the header's size is taken off the file's size before
        // comparing.
        const uint32_t stored = uint32_t(ReadHostFile(Path("rt.bin")).size()) - kHeaderSize;
        EXPECT_EQ(BytesOut[0], stored);

        // A count-only slot arrives at the same size without a file.
        OpenCountSlot(1, method);
        WriteSlotBlock(1, in.data(), uint32_t(in.size()));
        CloseSlot(1);
        EXPECT_EQ(BytesOut[1], stored);

        // No method is passed: the opening has to take both the method and the original length
        // from the header, and the checks below confirm it did.
        OpenReadSlot(2, "rt.bin");
        ASSERT_EQ(SlotMode[2], kModeRead);
        EXPECT_EQ(SlotParams[2][0], method);
        EXPECT_EQ(SlotLength[2], n);
        const Bytes back = ReadAll(2);
        EXPECT_EQ(SlotError[2], 0);
        CloseSlot(2);
        ASSERT_EQ(back, want);
      }
    }
  }
}

TEST_F(RoundTrip, BareStreamsReadUntilTheStoredBytesEnd) {
  std::mt19937 rng(11);
  for (uint8_t method : kMethods) {
    if (IsText(method)) continue;  // their last byte may hold padding; they need the length
    for (size_t n : {size_t(0), size_t(1), size_t(300), size_t(2000)}) {
      SCOPED_TRACE(testing::Message() << "method " << int(method) << ", " << n << " bytes");
      const Bytes in = Make(Kind::kRuns, n, method, rng);
      // Flags 0 write neither header nor pack entry. The reader therefore has to be told the
      // method, and has no length to stop at.
      OpenWriteSlot(0, "bare.bin", method, 0);
      WriteSlotBlock(0, in.data(), uint32_t(in.size()));
      CloseSlot(0);
      OpenReadSlot(1, "bare.bin", 0, method);
      EXPECT_EQ(ReadAll(1), in);
      EXPECT_EQ(SlotError[1], 0);
      CloseSlot(1);
    }
  }
}

// Resizing buffers flushes every slot while data is on its way in and out; the stream must
// not notice.
TEST_F(RoundTrip, BufferResizesAndFlushesInTheMiddleKeepTheStreamIntact) {
  std::mt19937 rng(3);
  for (uint8_t method : kMethods) {
    SCOPED_TRACE(testing::Message() << "method " << int(method));
    const Bytes in = Make(Kind::kText, 3000, method, rng);
    uint32_t bad = 0;
    const Bytes want = Expected(method, in, bad);
    OpenWriteSlot(0, "mid.bin", method, kDirBoth, false, "mid.fsy", "MID");
    for (size_t i = 0; i < in.size(); ++i) {
      // The steps hit the writer from different sides: its own buffer shrinks while in use, is
      // flushed, sees another slot's buffer appear, and finally holds a single byte.
      if (i == 1000) SetSlotBuffer(0, 100);
      if (i == 1500) FlushSlotBuffer(0);
      if (i == 2000) SetSlotBuffer(5, 77);
      if (i == 2500) SetSlotBuffer(0, 1);
      EncodeSlotByte(0, in[i]);
    }
    CloseSlot(0);
    ASSERT_EQ(SlotError[0], 0);

    OpenPackMember(1, "mid.bin", "MID", "mid.fsy");
    Bytes back;
    while (SlotEof[1] == 0) {
      if (back.size() == 700) SetSlotBuffer(1, 33);
      // Slot 0's part lies before slot 1's in the shared block, so growing it moves the buffer
      // being read from.
      if (back.size() == 1400) SetSlotBuffer(0, 5000);
      if (back.size() == 2100) FlushSlotBuffer(1);
      back.push_back(ReadSlotByte(1));
    }
    EXPECT_EQ(SlotError[1], 0);
    CloseSlot(1);
    EXPECT_EQ(back, want);
    // Back to the starting state, so that the next method meets the same buffer steps and
    // registers MID in a pack of its own.
    SetAllSlotBuffers(0);
    std::error_code ec;
    fs::remove(Path("mid.fsy"), ec);
  }
}

TEST_F(RoundTrip, EightSlotsWriteAndReadInterleaved) {
  // Method 23 sits in two neighbouring slots, so any state they shared by mistake would garble
  // both streams.
  const uint8_t methods[kSlotCount] = {23, 23, 10, 20, 13, 9, 1, 22};
  std::mt19937 rng(5);
  Bytes in[kSlotCount], want[kSlotCount];
  for (int s = 0; s < kSlotCount; ++s) {
    // Lengths run from 2000 to 2000 + 37 * 7 = 2259, so the slots finish at different times and
    // the 2400 passes below cover them all.
    in[s] = Make(s % 2 ? Kind::kRuns : Kind::kText, 2000 + 37 * size_t(s), methods[s], rng);
    uint32_t bad = 0;
    want[s] = Expected(methods[s], in[s], bad);
    OpenWriteSlot(uint8_t(s), "s" + std::to_string(s) + ".bin", methods[s], kDirHeader);
  }
  for (size_t i = 0; i < 2400; ++i) {
    // The clock jumps while all slots are open, and the streams must still decode to the same
    // bytes.
    if (i % 300 == 0) platform::Poke32(platform::BiosData(platform::bda::kTicks), uint32_t(i * 11));
    for (int s = 0; s < kSlotCount; ++s) {
      if (i < in[s].size()) EncodeSlotByte(uint8_t(s), in[s][i]);
    }
  }
  CloseAllSlots();
  Bytes back[kSlotCount];
  for (int s = 0; s < kSlotCount; ++s) OpenReadSlot(uint8_t(s), "s" + std::to_string(s) + ".bin");
  // One byte from each slot per pass; the loop ends after a pass in which every slot was already
  // at its end.
  for (bool more = true; more;) {
    more = false;
    for (int s = 0; s < kSlotCount; ++s) {
      if (SlotEof[s] == 0) {
        back[s].push_back(ReadSlotByte(uint8_t(s)));
        more = true;
      }
    }
  }
  for (int s = 0; s < kSlotCount; ++s) {
    EXPECT_EQ(back[s], want[s]) << "slot " << s << ", method " << int(methods[s]);
    EXPECT_EQ(SlotError[s], 0) << "slot " << s;
  }
}

TEST_F(RoundTrip, ReadingMethod23LeavesTheProgramsRandomSequenceAlone) {
  const Bytes in(500, 0x61);
  OpenWriteSlot(0, "k.bin", 23, kDirHeader);
  WriteSlotBlock(0, in.data(), 500);
  CloseSlot(0);
  // Set after the writing, so that the final check measures the reading alone.
  platform::RandSeed = 4242;
  OpenReadSlot(0, "k.bin");
  EXPECT_EQ(ReadAll(0), in);
  CloseSlot(0);
  EXPECT_EQ(platform::RandSeed, 4242u);
}

TEST_F(RoundTrip, MaskPacketsAreNeverLargerThanTheLiteralsTheyReplace) {
  std::mt19937 rng(9);
  for (uint8_t method : {13, 14, 15, 16}) {
    // The byte e is the one a literal has to double. For method 14 the bytes C2 C2 05 cost 2 + 2 +
    // 1 = 5 as literals, and the packed stream may not exceed that sum.
    const uint8_t e = method == 13 ? 0x00 : method == 14 ? 0xC2 : method == 15 ? 0xE4 : 0xFF;
    for (Kind kind : kKinds) {
      const Bytes in = Make(kind, 3000, method, rng);
      size_t literal = 0;
      for (uint8_t b : in) literal += b == e ? 2 : 1;
      EXPECT_LE(EncodeBare(method, in).size(), literal) << int(method) << " " << Name(kind);
    }
  }
  // Bytes that agree in their high nibble take about half the room.
  Bytes shared(2000);
  for (size_t i = 0; i < shared.size(); ++i) shared[i] = uint8_t(0xA0 | (rng() & 0x0F));
  // 2000 low nibbles fill 1000 bytes, which leaves less than 100 for all the packet overhead.
  EXPECT_LT(EncodeBare(13, shared).size(), 1100u);
}

}  // namespace

namespace {

// Foreign bytes read with any method end cleanly: no crash, no endless stream, no overrun.
TEST_F(RoundTrip, ReadersSurviveArbitraryStoredBytes) {
  std::mt19937 rng(13);
  for (uint8_t method : kMethods) {
    for (int trial = 0; trial < 4; ++trial) {
      Bytes junk(1 + rng() % 3000);
      for (uint8_t& b : junk) b = uint8_t(rng());
      WriteHostFile(Path("junk.bin"), junk);
      OpenReadSlot(0, "junk.bin", 0, method);
      size_t n = 0;
      // The cap turns an endless stream into a failure instead of a hang. It lies well above the
      // largest permitted result, 3000 * 256 = 768000 bytes.
      while (SlotEof[0] == 0 && n < 2'000'000) {
        ReadSlotByte(0);
        ++n;
      }
      EXPECT_LT(n, 2'000'000u) << int(method);
      // A stored byte may stand for at most 256 bytes of output on average.
      EXPECT_LE(n, junk.size() * 256) << int(method);
      CloseSlot(0);
      EXPECT_EQ(SlotMode[0], 0);
    }
  }
}

}  // namespace
