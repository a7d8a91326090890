/*
 * Covers program exit with its chain of hooks, the far heap and the random generator. These keep
 * global state, so the tests set it up first, by a reset, by PowerOn or by assigning the seed. The
 * heap test depends on its order of calls, since each step starts from the layout the last one
 * left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/random.h"
#include "platform/runtime/runtime.h"

namespace {

std::vector<int> order;
platform::ExitProcedure savedA, savedB;
void HookA() {
  // Each hook puts back the one installed before it; without this the chain would end here.
  platform::ExitProc = savedA;
  order.push_back(1);
}
void HookB() {
  platform::ExitProc = savedB;
  order.push_back(2);
  platform::Halt(7);  // a hook that halts changes the code; the chain goes on
}

TEST(Runtime, ExitHooksRunNewestFirstAndAreClearedBeforeEachCall) {
  platform::ResetRuntime();
  order.clear();
  savedA = platform::ExitProc;
  platform::ExitProc = HookA;
  savedB = platform::ExitProc;
  platform::ExitProc = HookB;
  // Halt(3) starts the chain: HookB records 2 and sets code 7, then HookA records 1 and leaves the
  // code alone.
  int code = platform::RunProgram([] { platform::Halt(3); });
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(platform::ExitProc, nullptr);
}

TEST(Runtime, ABodyThatReturnsEndsWithCodeZero) {
  platform::ResetRuntime();
  EXPECT_EQ(platform::RunProgram([] {}), 0);
}

TEST(Heap, PiecesComeContiguouslyFromTheTopAndHolesAreReused) {
  platform::PowerOn();
  const uint32_t total = platform::MemAvail();
  EXPECT_EQ(total, uint32_t(platform::kHeapEndSeg - platform::kHeapOrgSeg) * 16);
  platform::FarPtr a = platform::GetMem(100);  // rounded to 104
  // 65520 is the largest request granted; one byte more gives nil, as the checks below show.
  platform::FarPtr b = platform::GetMem(65520);
  platform::FarPtr c = platform::GetMem(16);
  EXPECT_EQ(b.Linear(), a.Linear() + 104);
  EXPECT_EQ(c.Linear(), b.Linear() + 65520);
  EXPECT_TRUE(platform::GetMem(65521).IsNil());
  EXPECT_TRUE(platform::GetMem(0).IsNil());
  platform::FreeMem(b, 65520);
  // The freed hole counts as available although it is not at the top.
  EXPECT_EQ(platform::MemAvail(), total - 104 - 16);
  EXPECT_EQ(platform::GetMem(40).Linear(), b.Linear());  // first fit into the hole
  platform::FreeMem(c, 16);  // top piece: it and the hole below it go back to the top
  // The 40 bytes took the front of the hole, so the free space now starts right behind them and is
  // one run again.
  EXPECT_EQ(platform::HeapPtr().Linear(), b.Linear() + 40);
  EXPECT_EQ(platform::MaxAvail(), total - 104 - 40);
}

TEST(Heap, AllocationFailsCleanlyWhenFull) {
  platform::PowerOn();
  // Four paragraphs of 16 bytes leave a heap of 64 bytes.
  platform::SetHeapEnd(platform::kHeapOrgSeg + 4);
  EXPECT_EQ(platform::MaxAvail(), 64u);
  EXPECT_TRUE(platform::GetMem(65).IsNil());
  EXPECT_FALSE(platform::GetMem(64).IsNil());
  EXPECT_EQ(platform::MemAvail(), 0u);
  platform::ResetHeap();
}

TEST(Random, FollowsTheLinearCongruentialSequence) {
  platform::RandSeed = 0;
  // seed 1 after one step: 1 × 1000 / 2^32 = 0; then seed = 134775814.
  EXPECT_EQ(platform::Random(1000), 0);
  EXPECT_EQ(platform::RandSeed, 1u);
  // The step is seed × 134775813 + 1, and the result is the high half of seed × range, here 31.
  // That half is always below the range.
  EXPECT_EQ(platform::Random(1000), uint16_t((uint64_t(134775814u) * 1000) >> 32));
  platform::RandSeed = 12345;
  for (int i = 0; i < 10000; ++i) ASSERT_LT(platform::Random(7), 7);
  EXPECT_EQ(platform::Random(0), 0);
}

TEST(Random, SeedComesFromTheTimeOfDay) {
  platform::PowerOn();
  platform::VirtualClock clock;
  // The start time is in hundredths of a second since midnight, here 4953012.
  clock.SetStartTimeOfDay(((13 * 60 + 45) * 60 + 30) * 100 + 12);  // 13:45:30.12
  platform::SetHostLink(&clock);
  platform::Randomize();
  // The clock is a local object, so it is unlinked before it goes out of scope.
  platform::SetHostLink(nullptr);
  // One byte each for hour, minute, second and hundredth gives 0x0D2D1E0C.
  EXPECT_EQ(platform::RandSeed, (uint32_t(13) << 24) | (45u << 16) | (30u << 8) | 12u);
}

}  // namespace
