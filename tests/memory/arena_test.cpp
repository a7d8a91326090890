/*
 * Exercises an arena of movable memory blocks on the emulated real-mode heap: its layout, its
 * owners and what it does when memory runs short. A block is a header of one paragraph (16 bytes)
 * followed by its data, and blocks lie back to back from ArenaBase to ArenaTop. Resizing or
 * freeing one slides the blocks above it and rewrites their owner variables, so a data address has
 * to be fetched through its owner again after each AllocBlock. The arena's settings are globals,
 * which the fixture clears before MemInit; InitArena must then come before any block. The last
 * test checks random operations against a model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/zfmem1.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

using platform::FarPtr;
using namespace zfmem1;

namespace {

// Owner variables at known places in the data segment.
FarPtr Owner(int i) {
  // Reserved once, at the first call, and shared by the tests after that. There is room for 64
  // owners, and 8 bytes apiece keeps the longest layout of 4 bytes clear of its neighbour.
  static FarPtr base = platform::ReserveData(64 * 8, 16);
  return base + i * 8;
}

class Arena : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetRuntime();
    platform::PowerOn();
    FatalOnLowMemory = FillNewMemory = FillByte = 0;
    LowMemoryHook = nullptr;
    MemInit();
  }
  void TearDown() override {
    // The arena goes back to the heap before the runtime is reset. Tests that have already
    // released it may end here too, as a second release does nothing.
    ReleaseArena();
    platform::ResetRuntime();
  }
  // The segment of a block's data, one above its header, or 0 after the block was freed. kind must
  // be the one the block was allocated with, since it decides where in the owner the segment is
  // stored.
  uint16_t DataSeg(int i, uint8_t kind) { return ReadOwner(Owner(i), kind).seg; }
};

TEST_F(Arena, InitTakesTheWholeFreeHeapOnceAndAlignsToParagraphs) {
  const uint32_t free = platform::MemAvail();
  const int32_t size = InitArena(0);
  EXPECT_EQ(uint32_t(size), free);
  EXPECT_EQ(ArenaBase.ofs, 0);
  EXPECT_EQ(ArenaTop, ArenaBase);
  EXPECT_EQ(ArenaEnd.ofs, 0);
  EXPECT_EQ(platform::MemAvail(), 0u);
  EXPECT_EQ(InitArena(0), size);  // a second call changes nothing
  // Once an arena exists the argument is ignored, and the size of the existing arena comes back.
  EXPECT_EQ(InitArena(1000), size);
}

TEST_F(Arena, InitWithSizeTakesThatMuchAndNegativeLeavesRoom) {
  // 99990 bytes are 6249.4 paragraphs, so 6250 are taken, which is 100000 bytes.
  EXPECT_EQ(InitArena(99990), 100000);  // raised to whole paragraphs
  ReleaseArena();
  const uint32_t free = platform::MemAvail();
  // A negative size is the number of bytes to leave to the heap; the arena gets the rest.
  EXPECT_EQ(uint32_t(InitArena(-20000)), free - 20000);
  EXPECT_EQ(platform::MemAvail(), 20000u);
}

TEST_F(Arena, TooLittleHeapGivesNoArenaAndNilOwners) {
  platform::SetHeapEnd(platform::kHeapOrgSeg);  // no heap at all
  EXPECT_EQ(InitArena(0), 0);
  EXPECT_TRUE(ArenaBase.IsNil());
  // A non-nil value beforehand shows that a failed request really writes nil to the owner.
  platform::PokeFar(Owner(0), FarPtr(0x1234, 0x5678));
  EXPECT_EQ(AllocBlock(Owner(0), 100, kOwnerFarPtr, false), 0);
  EXPECT_EQ(platform::PeekFar(Owner(0)), platform::kNil);
  EXPECT_EQ(GrowArena(100), 0);
}

TEST_F(Arena, BlockGeometryOfTypicalRequests) {
  InitArena(0);
  // dataParas leaves out the header, and slack is the unused end of the last paragraph: 42 bytes
  // take 3 paragraphs, or 48 bytes, with 6 to spare.
  struct Case {
    int32_t size;
    uint8_t kind;
    uint16_t dataParas;
    uint8_t slack;
  } cases[] = {{42, kOwnerFarPtr, 3, 6},
               {65536, kOwnerSeg, 4096, 0},
               {1, kOwnerSegOfs, 1, 15},
               {16, kOwnerSegByteOfs, 1, 0},
               {17, kOwnerByteOfsSeg, 2, 15}};
  uint16_t expectSeg = ArenaBase.seg;
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(AllocBlock(Owner(i), c.size, c.kind, false), c.size);
    // The header holds the paragraph count as a word at offset 0, the slack at 2 and the owner
    // kind at 3. The data starts one segment higher, which is the address the owner must hold.
    FarPtr hdr(expectSeg, 0);
    EXPECT_EQ(platform::Peek16(hdr), c.dataParas);
    EXPECT_EQ(platform::Peek8(hdr + 2), c.slack);
    EXPECT_EQ(platform::Peek8(hdr + 3), c.kind);
    EXPECT_EQ(ReadOwner(Owner(i), c.kind), FarPtr(uint16_t(expectSeg + 1), 0));
    EXPECT_EQ(BlockSize(Owner(i)), c.size);
    EXPECT_EQ(LastShortfall, 0);
    // The next header follows directly: the data paragraphs plus one for this header.
    expectSeg = uint16_t(expectSeg + c.dataParas + 1);
    ++i;
  }
  EXPECT_EQ(ArenaTop, FarPtr(expectSeg, 0));
  EXPECT_EQ(AllocBlock(Owner(9), 10, 5, false), 0);  // kind above 4 is refused
  EXPECT_EQ(ArenaTop, FarPtr(expectSeg, 0));
}

TEST_F(Arena, OwnerLayoutsAreWrittenByteForByte) {
  InitArena(0);
  for (uint8_t kind = 0; kind <= 4; ++kind) {
    // EEh marks bytes the layout does not own; those beyond the shorter layouts must still be EEh
    // afterwards.
    for (int b = 0; b < 4; ++b) platform::Poke8(Owner(kind) + b, 0xEE);
    AllocBlock(Owner(kind), 20, kind, false);
    const uint16_t seg = ReadOwner(Owner(kind), kind).seg;
    uint8_t lo = uint8_t(seg), hi = uint8_t(seg >> 8);
    std::vector<uint8_t> expect;
    // The kinds differ in where the segment word sits and how much zero offset goes with it: a
    // word before it, a byte before it, a word after it, a byte after it, or none.
    switch (kind) {
      case 0:
        expect = {0, 0, lo, hi};
        break;
      case 1:
        expect = {0, lo, hi, 0xEE};
        break;
      case 2:
        expect = {lo, hi, 0, 0};
        break;
      case 3:
        expect = {lo, hi, 0, 0xEE};
        break;
      default:
        expect = {lo, hi, 0xEE, 0xEE};
        break;
    }
    std::vector<uint8_t> got;
    for (int b = 0; b < 4; ++b) got.push_back(platform::Peek8(Owner(kind) + b));
    EXPECT_EQ(got, expect) << "kind " << int(kind);
  }
}

TEST_F(Arena, ResizingTheFirstBlockSlidesTheOthersAndRewritesTheirOwners) {
  InitArena(0);
  AllocBlock(Owner(0), 16, kOwnerSeg, false);
  AllocBlock(Owner(1), 32, kOwnerSeg, false);
  AllocBlock(Owner(2), 64, kOwnerFarPtr, false);
  // Written before the move and compared after it through the owner's new segment, which shows
  // that the data moved along with the pointer.
  for (int k = 0; k < 64; ++k) platform::Poke8(FarPtr(DataSeg(2, 0), uint16_t(k)), uint8_t(k * 3));
  const uint16_t seg1 = DataSeg(1, 4), seg2 = DataSeg(2, 0);
  const FarPtr top = ArenaTop;
  // Going from 16 to 48 bytes takes the block from 1 to 3 data paragraphs, so everything above it,
  // ArenaTop included, moves up by 2 segments.
  EXPECT_EQ(AllocBlock(Owner(0), 48, kOwnerSeg, false), 48);
  EXPECT_EQ(DataSeg(1, 4), seg1 + 2);
  EXPECT_EQ(DataSeg(2, 0), seg2 + 2);
  EXPECT_EQ(ArenaTop, FarPtr(uint16_t(top.seg + 2), 0));
  for (int k = 0; k < 64; ++k) ASSERT_EQ(platform::Peek8(FarPtr(DataSeg(2, 0), uint16_t(k))), uint8_t(k * 3));
  EXPECT_EQ(BlockSize(Owner(2)), 64);
}

TEST_F(Arena, FreeingAMiddleBlockClosesTheGap) {
  InitArena(0);
  AllocBlock(Owner(0), 100, kOwnerSeg, false);
  AllocBlock(Owner(1), 1000, kOwnerSeg, false);
  AllocBlock(Owner(2), 10, kOwnerSeg, false);
  const uint16_t seg1 = DataSeg(1, 4);
  // Size 0 frees the block. The one above it slides down into the gap and ends up at the address
  // the freed block had.
  EXPECT_EQ(AllocBlock(Owner(1), 0, kOwnerSeg, false), 0);
  EXPECT_EQ(DataSeg(1, 4), 0);
  EXPECT_EQ(DataSeg(2, 4), seg1);
  EXPECT_EQ(BlockSize(Owner(1)), 0);
  // An owner without a block: set to nil, nothing else changes.
  const FarPtr top = ArenaTop;
  // The stale value is not followed as a pointer. A size of zero or less for an owner without a
  // block just clears the owner.
  platform::Poke16(Owner(5), 0x7777);
  EXPECT_EQ(AllocBlock(Owner(5), -3, kOwnerSeg, false), 0);
  EXPECT_EQ(platform::Peek16(Owner(5)), 0);
  EXPECT_EQ(ArenaTop, top);
}

TEST_F(Arena, CheckLeavesAnOwnerAloneThatItsUserChanged) {
  InitArena(0);
  // With the last argument true, an owner is rewritten only if it still holds the block's old
  // address.
  AllocBlock(Owner(0), 16, kOwnerSeg, true);
  AllocBlock(Owner(1), 16, kOwnerSeg, true);
  AllocBlock(Owner(2), 16, kOwnerSeg, true);
  const uint16_t seg1 = DataSeg(1, 4), seg2 = DataSeg(2, 4);
  platform::Poke16(Owner(1), 0x4444);  // the user points owner 1 elsewhere
  // 16 to 64 bytes is 1 to 4 data paragraphs, so the blocks above move by 3 segments.
  AllocBlock(Owner(0), 64, kOwnerSeg, true);
  EXPECT_EQ(platform::Peek16(Owner(1)), 0x4444);
  EXPECT_EQ(DataSeg(2, 4), seg2 + 3);
  // BlockSize finds the block by the address of its owner variable, not by what the variable
  // contains, and so still works after the owner was changed.
  EXPECT_EQ(BlockSize(Owner(1)), 16);  // the block itself moved along
  (void)seg1;
  // Without Check the owner is rewritten regardless.
  AllocBlock(Owner(0), 16, kOwnerSeg, false);
  EXPECT_EQ(DataSeg(1, 4), seg1);
}

TEST_F(Arena, ARequestThatDoesNotFitTakesWhatIsLeft) {
  InitArena(1024);                                              // 64 paragraphs
  EXPECT_EQ(AllocBlock(Owner(0), 512, kOwnerSeg, false), 512);  // 33 paragraphs
  // 31 of the 64 paragraphs are left. One goes to the header, so 30 paragraphs, or 480 bytes, are
  // granted, and LastShortfall becomes 480 - 1000 = -520.
  EXPECT_EQ(AllocBlock(Owner(1), 1000, kOwnerSeg, false), 30 * 16);
  EXPECT_EQ(LastShortfall, 30 * 16 - 1000);
  EXPECT_EQ(ArenaTop, ArenaEnd);
  EXPECT_EQ(AllocBlock(Owner(2), 1, kOwnerSeg, false), 0);  // no room at all: nil
  EXPECT_EQ(DataSeg(2, 4), 0);
}

// Sizes at every paragraph and segment edge: ceil(size / 16) data paragraphs, the rest slack.
TEST_F(Arena, BlockGeometryAtParagraphAndSegmentEdges) {
  InitArena(0);
  // FFF0h bytes fill 4095 paragraphs exactly; FFF1h needs a 4096th and leaves 15 bytes of slack.
  // The larger sizes need lengths beyond 16 bits.
  for (int32_t size :
       {1, 15, 16, 17, 31, 32, 33, 0xFFEF, 0xFFF0, 0xFFF1, 0xFFFF, 0x10000, 0x10001, 0x1FFF0, 0x20000}) {
    SCOPED_TRACE(size);
    // Each pass frees its block at the end, so ArenaTop is back at the base and marks where the
    // next header will be.
    const uint16_t hdrSeg = ArenaTop.seg;
    ASSERT_EQ(AllocBlock(Owner(0), size, kOwnerSeg, false), size);
    const uint32_t paras = (uint32_t(size) + 15) / 16;
    EXPECT_EQ(platform::Peek16(FarPtr(hdrSeg, 0)), paras);
    EXPECT_EQ(platform::Peek8(FarPtr(hdrSeg, 2)), paras * 16 - uint32_t(size));
    EXPECT_EQ(ArenaTop.seg, hdrSeg + 1 + paras);
    EXPECT_EQ(BlockSize(Owner(0)), size);
    EXPECT_EQ(AllocBlock(Owner(0), 0, kOwnerSeg, false), 0);
    EXPECT_EQ(ArenaTop.seg, hdrSeg);
  }
}

// The arena's size from InitArena rounds its magnitude up to whole paragraphs, on either sign.
TEST_F(Arena, InitSizesOfEitherSignRoundUpToParagraphs) {
  const uint32_t free = platform::MemAvail();
  const struct {
    int32_t size;
    uint32_t arena;
  } cases[] = {{1, 16},
               {15, 16},
               {16, 16},
               {17, 32},
               {0x8000, 0x8000},
               {0x8001, 0x8010},
               {-1, free - 16},
               {-15, free - 16},
               {-16, free - 16},
               {-17, free - 32},
               {-0x8001, free - 0x8010}};
  for (const auto& c : cases) {
    EXPECT_EQ(uint32_t(InitArena(c.size)), c.arena) << c.size;
    EXPECT_EQ(uint32_t(ArenaEnd.Linear() - ArenaBase.Linear()), c.arena) << c.size;
    ReleaseArena();
    // Fatal on failure, because the expected sizes of the later rows were worked out from the
    // whole free heap.
    ASSERT_EQ(platform::MemAvail(), free) << c.size;
  }
}

// A request that fills the arena exactly fits, unheard by the low-memory hook; one byte more
// takes what is left, and the hook hears how much was missing.
int hookCalls = 0;
int32_t hookShortfall = 0;
// Has to copy LastShortfall while it is being called: AllocBlock later replaces the figure in
// whole paragraphs with the one in bytes. For a request of 1009 bytes the hook hears -16, and the
// caller finds -1 afterwards.
void CountLowMemory() {
  ++hookCalls;
  hookShortfall = LastShortfall;
}

TEST_F(Arena, ARequestExactlyAtTheArenasEndFitsAndOneByteMoreFallsShort) {
  const struct {
    int32_t size;
    int32_t got;
    // 1009 bytes need 64 data paragraphs and a header, one more than the arena's 64, hence -16.
    // 1025 bytes need 66 in all, hence -32.
    int32_t shortfall;  // what the hook hears, in whole paragraphs; 0: not called
  } cases[] = {{1007, 1007, 0}, {1008, 1008, 0}, {1009, 1008, -16}, {1024, 1008, -16}, {1025, 1008, -32}};
  for (const auto& c : cases) {
    InitArena(1024);  // 64 paragraphs: 63 of data after the header
    LowMemoryHook = CountLowMemory;
    hookCalls = 0;
    hookShortfall = 0;
    EXPECT_EQ(AllocBlock(Owner(0), c.size, kOwnerSeg, false), c.got) << c.size;
    EXPECT_EQ(LastShortfall, c.got - c.size) << c.size;
    EXPECT_EQ(hookCalls, c.shortfall != 0 ? 1 : 0) << c.size;
    EXPECT_EQ(hookShortfall, c.shortfall) << c.size;
    // Holds for 1007 bytes too, as the last paragraph is taken whole and its spare byte counts as
    // slack.
    EXPECT_EQ(ArenaTop, ArenaEnd) << c.size;
    LowMemoryHook = nullptr;
    ReleaseArena();
  }
}

// The blocks above a resized one slide in pieces of at most FFF0h bytes; at and around every
// piece edge, up and down, their bytes arrive whole.
TEST_F(Arena, SlidingBlocksAcrossEveryPieceEdgeKeepsTheirBytes) {
  InitArena(0);
  // The header adds 16 bytes to each move, so FFE0h makes exactly one full piece of FFF0h bytes
  // and 1FFD0h exactly two. The sizes next to them fall just short of those edges or just past
  // them.
  for (int32_t size : {0xFFD0, 0xFFE0, 0xFFF0, 0x10000, 0x1FFC0, 0x1FFD0, 0x1FFE0, 0x2FFB0}) {
    SCOPED_TRACE(size);
    AllocBlock(Owner(0), 16, kOwnerSeg, false);
    AllocBlock(Owner(1), size, kOwnerSeg, false);  // with its header: size + 16 bytes to move
    // The higher bits of the index are mixed in so that the pattern does not simply repeat every
    // 256 bytes or every 64 KB; a piece copied to the wrong place would otherwise go unnoticed.
    auto byteAt = [](uint32_t i) { return uint8_t((i * 7) ^ (i >> 8) ^ (i >> 16)); };
    auto check = [&](const char* when) {
      // Read again from the owner on each call, since every resize of the first block moves this
      // one.
      const uint32_t base = FarPtr(DataSeg(1, 4), 0).Linear();
      for (uint32_t i = 0; i < uint32_t(size); ++i)
        ASSERT_EQ(platform::Peek8(platform::FromLinear(base + i)), byteAt(i)) << when << " at " << i;
    };
    const uint32_t base = FarPtr(DataSeg(1, 4), 0).Linear();
    for (uint32_t i = 0; i < uint32_t(size); ++i) platform::Poke8(platform::FromLinear(base + i), byteAt(i));
    // The first block grows from 1 data paragraph to 2, then to 4096, and shrinks back to 1. The
    // block above it therefore moves up by 1 and by 4094 segments and then down by 4095.
    for (int32_t first : {16 + 16, 16 + 16 * 0x0FFF, 16}) {
      AllocBlock(Owner(0), first, kOwnerSeg, false);
      check(first == 16 ? "down" : "up");
    }
    AllocBlock(Owner(1), 0, kOwnerSeg, false);
    AllocBlock(Owner(0), 0, kOwnerSeg, false);
  }
}

// Starts at 1, which no shortfall in these tests can be, so a hook that was never called is
// noticed.
int32_t shortfallSeen = 1;
void RecordShortfall() { shortfallSeen = LastShortfall; }

TEST_F(Arena, LowMemoryHookHearsTheShortfallFirst) {
  InitArena(160);  // 10 paragraphs
  LowMemoryHook = RecordShortfall;
  EXPECT_EQ(AllocBlock(Owner(0), 200, kOwnerSeg, false), 144);
  // 200 bytes need 13 data paragraphs and a header, 14 against the 10 there are. The hook gets
  // that as -64, while LastShortfall ends at -56, counted from the 144 bytes granted.
  EXPECT_EQ(shortfallSeen, -(14 - 10) * 16);
  EXPECT_EQ(LastShortfall, 144 - 200);
}

TEST_F(Arena, FatalLowMemoryEndsTheProgramWithItsMessage) {
  InitArena(160);
  FatalOnLowMemory = 1;
  testing::internal::CaptureStdout();
  // Begins at -1 so that the 0 expected below proves that the program was ended and not merely
  // that the call returned.
  int code = -1;
  try {
    AllocBlock(Owner(0), 200, kOwnerSeg, false);
  } catch (const platform::Terminated& t) {
    code = t.code;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\nlow memory -64\r\n");
  EXPECT_EQ(code, 0);
}

TEST_F(Arena, FatalLowMemoryInAGraphicsModeSwitchesToTextFirst) {
  platform::Regs r;
  // Function 00h of interrupt 10h with mode 13h in the low byte switches to 320 by 200 graphics.
  // The fatal path has to see this mode in the BIOS data and go back to text mode 03h.
  r.ax = 0x0013;
  platform::Intr(0x10, r);
  ASSERT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x13);
  InitArena(160);
  FatalOnLowMemory = 1;
  testing::internal::CaptureStdout();
  EXPECT_THROW(AllocBlock(Owner(0), 200, kOwnerSeg, false), platform::Terminated);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x03);
}

TEST_F(Arena, FillNewMemoryFillsOnlyTheGainedBytes) {
  InitArena(0);
  FillNewMemory = 1;
  FillByte = 0xA5;
  AllocBlock(Owner(0), 20, kOwnerSeg, false);
  // The fill covers whole paragraphs: 20 bytes take 2, so all 32 bytes carry the value, slack
  // included.
  for (int k = 0; k < 32; ++k) ASSERT_EQ(platform::Peek8(FarPtr(DataSeg(0, 4), uint16_t(k))), 0xA5);
  for (int k = 0; k < 20; ++k) platform::Poke8(FarPtr(DataSeg(0, 4), uint16_t(k)), 1);
  FillByte = 0x5A;
  AllocBlock(Owner(0), 40, kOwnerSeg, false);
  for (int k = 0; k < 20; ++k) ASSERT_EQ(platform::Peek8(FarPtr(DataSeg(0, 4), uint16_t(k))), 1) << k;
  // The gain is counted from the old size, not from the old paragraph end: bytes 20 to 31 were
  // slack holding A5h and must now hold the new value, as must the new block's slack up to 47.
  for (int k = 20; k < 48; ++k) ASSERT_EQ(platform::Peek8(FarPtr(DataSeg(0, 4), uint16_t(k))), 0x5A) << k;
}

TEST_F(Arena, ReleaseGivesTheHeapBackAndASecondReleaseIsHarmless) {
  const uint32_t free = platform::MemAvail();
  InitArena(0);
  AllocBlock(Owner(0), 65536, kOwnerSeg, false);
  const uint16_t seg = DataSeg(0, 4);
  ReleaseArena();
  EXPECT_EQ(platform::MemAvail(), free);
  EXPECT_TRUE(ArenaBase.IsNil());
  // Releasing does not clear the owners, so their addresses are stale from here on and must not be
  // used.
  EXPECT_EQ(DataSeg(0, 4), seg);  // owners keep their old address
  EXPECT_EQ(ReleaseArena(), 0);
  EXPECT_EQ(platform::MemAvail(), free);
  EXPECT_GT(InitArena(0), 0);  // a new arena can be made afterwards
}

// Randomised: many owners of all five kinds against a simple model.
TEST_F(Arena, RandomOperationsKeepBlocksBackToBackAndDataIntact) {
  constexpr int kOwners = 40;
  struct ModelOwner {
    uint8_t kind = 0;
    std::vector<uint8_t> data;  // empty: no block
  };
  std::vector<ModelOwner> model(kOwners);
  // A fixed seed gives the same sequence on every run, so a step number in a failure message can
  // be reached again.
  std::mt19937 rng(20261213);
  for (int i = 0; i < kOwners; ++i) model[size_t(i)].kind = uint8_t(i % 5);
  InitArena(0);
  FillNewMemory = 1;

  // The ASSERT macros return only from this lambda, not from the test; the loop below has to ask
  // HasFatalFailure to stop.
  auto check = [&](int step) {
    // Walk the chain: blocks lie back to back up to ArenaTop and each owner points at its data.
    std::vector<bool> seen(kOwners, false);
    uint32_t s = ArenaBase.seg;
    while (s < ArenaTop.seg) {
      FarPtr hdr(uint16_t(s), 0);
      // The header also records where the owner is: its segment as a word at offset 6 and its
      // offset as a single byte at 5. Dividing the linear distance from owner 0 by 8 gives the
      // owner's index.
      FarPtr owner(platform::Peek16(hdr + 6), platform::Peek8(hdr + 5));
      int i = int((owner.Linear() - Owner(0).Linear()) / 8);
      ASSERT_TRUE(i >= 0 && i < kOwners) << "step " << step;
      ASSERT_FALSE(seen[size_t(i)]);
      seen[size_t(i)] = true;
      ASSERT_EQ(ReadOwner(Owner(i), model[size_t(i)].kind), FarPtr(uint16_t(s + 1), 0)) << "step " << step;
      s += platform::Peek16(hdr) + 1u;
    }
    // Counts that do not add up would carry the walk past ArenaTop, so it has to end on it
    // exactly.
    ASSERT_EQ(s, ArenaTop.seg) << "step " << step;
    for (int i = 0; i < kOwners; ++i) {
      const auto& m = model[size_t(i)];
      ASSERT_EQ(seen[size_t(i)], !m.data.empty()) << "step " << step << " owner " << i;
      ASSERT_EQ(BlockSize(Owner(i)), int32_t(m.data.size()));
      if (m.data.empty()) {
        ASSERT_EQ(ReadOwner(Owner(i), m.kind), platform::kNil);
        continue;
      }
      const uint8_t* p = platform::MemAt(ReadOwner(Owner(i), m.kind));
      ASSERT_TRUE(std::equal(m.data.begin(), m.data.end(), p)) << "step " << step << " owner " << i;
    }
  };

  for (int step = 0; step < 3000; ++step) {
    const int i = int(rng() % kOwners);
    auto& m = model[size_t(i)];
    int32_t size;
    switch (rng() % 4) {
      case 0:
        size = 0;
        break;
      case 1:
        size = int32_t(rng() % 64);
        break;
      case 2:
        size = int32_t(rng() % 4000);
        break;
      default:
        size = int32_t(rng() % 140000);
        break;  // moves of more than 64 KB
    }
    // Taken before the call, because AllocBlock moves ArenaTop.
    const uint32_t freeParas = uint32_t(ArenaEnd.seg - ArenaTop.seg);
    // t is what the owner holds now and need what it will hold, both with the header. A block can
    // grow into its own paragraphs plus the free ones: with 5 held and 10 free, 1000 bytes need
    // 64, get 15, and so yield 14 * 16 = 224 bytes.
    const uint32_t t = m.data.empty() ? 0 : uint32_t((m.data.size() + 15) / 16 + 1);
    uint32_t need = size > 0 ? uint32_t(size + 15) / 16 + 1 : 0;
    if (need > t && need - t > freeParas) need = freeParas + t;
    // A header without at least one data paragraph is no block, so the request ends with nil.
    if (need < 2) need = 0;
    const int32_t expect = need == 0 || size <= 0 ? 0 : std::min<int32_t>(size, int32_t(need - 1) * 16);
    FillByte = uint8_t(rng());
    ASSERT_EQ(AllocBlock(Owner(i), size, m.kind, rng() % 2 == 0), expect) << "step " << step;
    const size_t old = m.data.size();
    // Shrinking cuts off the end of the model's data just as it does in the arena. Growing adds
    // zeros, which the loop below replaces.
    m.data.resize(size_t(expect));
    if (size_t(expect) > old) {
      // Gained bytes carry the fill byte; then the test writes its own pattern.
      const uint8_t* p = platform::MemAt(ReadOwner(Owner(i), m.kind));
      for (size_t k = old; k < m.data.size(); ++k) ASSERT_EQ(p[k], FillByte);
      uint8_t* w = platform::MemAt(ReadOwner(Owner(i), m.kind));
      // One random byte goes to the model and to the arena, so that the two stay equal for later
      // comparisons.
      for (size_t k = old; k < m.data.size(); ++k) w[k] = m.data[k] = uint8_t(rng());
    }
    // The full comparison is costly, so it runs on every tenth step and after each request for
    // more than 64 KB, and once more after the loop.
    if (step % 10 == 0 || size > 65536) check(step);
    if (HasFatalFailure()) return;
  }
  check(-1);
}

}  // namespace
