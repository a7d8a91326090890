// The timer handler, the BIOS clock behind it, and the speaker, on emulated time.
#include "input_fixture.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/pit.h"
#include "platform/pc/speaker.h"

namespace {

namespace bda = platform::bda;
namespace pit = platform::pit;

// Times in these tests are in microseconds.
constexpr uint64_t kSecond = 1000000;

// A global because the handler is a plain function without arguments. SetUp sets it back to zero,
// also when a test calls SetUp again in mid-course.
int tickCalls = 0;
void CountTick() { ++tickCalls; }

class TimerTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    tickCalls = 0;
  }
};

TEST_F(TimerTest, BiosClockRunsAtTheStandardRate) {
  Run(10 * kSecond);
  EXPECT_EQ(Ticks(), 182u);  // 10 s × 1193182 / 65536 = 182.06
}

TEST_F(TimerTest, ClockStartsAtTheHostsTimeOfDayAndWrapsAtMidnight) {
  // The time of day is in hundredths of a second, 360000 to the hour. A day has 1800B0h ticks, so
  // noon is half of that.
  clock.SetStartTimeOfDay(12 * 360000);  // noon
  SetUp();
  EXPECT_EQ(Ticks(), 0x1800B0u / 2);
  // Cleared first, so that the 1 found below can only come from the step from 1800AFh to 0.
  SetBda8(bda::kMidnight, 0);
  platform::Poke32(platform::BiosData(bda::kTicks), 0x1800AF);
  Run(60000);  // one tick
  EXPECT_EQ(Ticks(), 0u);
  EXPECT_EQ(Bda8(bda::kMidnight), 1);
  clock.SetStartTimeOfDay(0);
}

TEST_F(TimerTest, HundredHertzTickKeepsTheClockAtItsRate) {
  // 1193182 / 11932 is close to 100 calls a second. The BIOS clock must get only 11932 of every
  // 65536 of them, about 182 of the 1000 calls here.
  zfbios::SetTimerHandler(CountTick, 11932, 1);
  EXPECT_EQ(zfbios::TimerStep, 11932u);
  EXPECT_EQ(pit::Divisor(0), 11932u);
  // Mode 2 is the timer's rate generator, and access mode 3 loads the divisor as low byte and then
  // high byte.
  EXPECT_EQ(pit::Mode(0), 2);
  EXPECT_EQ(pit::AccessMode(0), 3);
  Run(10 * kSecond);
  EXPECT_NEAR(tickCalls, 1000, 1);
  EXPECT_NEAR(double(Ticks()), 182.0, 1.0);
}

// Whatever the divisor, 65536 ticks of the handler pass exactly the divisor's number of ticks on
// to the BIOS clock: its 18.2 Hz rate, to the tick. Time moves one tick at a time.
TEST_F(TimerTest, EveryDivisorPassesTheBiosClockItsRateExactly) {
  for (uint32_t divisor : {1u, 2u, 3u, 255u, 256u, 11932u, 32767u, 32768u, 32769u, 65535u}) {
    clock = platform::VirtualClock();  // power-on at time 0, the timer loaded then
    SetUp();
    zfbios::SetTimerHandler(CountTick, uint16_t(divisor), 1);
    ASSERT_EQ(pit::Divisor(0), divisor);
    const uint64_t start = clock.NowMicros();
    ASSERT_EQ(start, 0u);
    for (uint64_t n = 1; n <= 0x10000; ++n) {
      // Rounds up to the first whole microsecond at which tick n is due; rounding down would stop
      // just short of it. n is 64 bits wide because the product reaches about 4.3e15.
      clock.WaitUntilMicros((n * divisor * kSecond + pit::kInputHz - 1) / pit::kInputHz);
      // Interrupts are delivered here, once per step, because the controller holds only one
      // pending request.
      platform::SafePoint();
    }
    EXPECT_EQ(tickCalls, 0x10000) << divisor;
    EXPECT_EQ(Ticks(), divisor) << divisor;
    zfbios::SetTimerHandler(nullptr, 0, 0);
  }
}

TEST_F(TimerTest, StandardDivisorCallsThePreviousHandlerOnEveryTick) {
  // Divisor 0 stands for 65536, the timer's slowest rate. Five seconds hold 91 whole periods, and
  // both counts must agree.
  zfbios::SetTimerHandler(CountTick, 0, 1);
  EXPECT_EQ(zfbios::TimerStep, 0x10000u);
  Run(5 * kSecond);
  EXPECT_EQ(tickCalls, 91);
  EXPECT_EQ(Ticks(), 91u);
}

TEST_F(TimerTest, WithoutChainingTheClockStandsStill) {
  zfbios::SetTimerHandler(CountTick, 11932, 2);
  // With chaining off the handler alone gets the ticks, and nothing is passed on to the BIOS
  // clock.
  zfbios::TimerChain = 0;
  Run(2 * kSecond);
  EXPECT_NEAR(tickCalls, 200, 1);
  EXPECT_EQ(Ticks(), 0u);
}

TEST_F(TimerTest, RemovalRestoresRateAndVector) {
  for (uint8_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    SetUp();
    const platform::FarPtr before = platform::GetVector(8);
    zfbios::SetTimerHandler(CountTick, 1000, mode);
    // Saving the vector again here would store the handler's own entry, and removal would then put
    // that back in place of the old one.
    zfbios::SetTimerHandler(CountTick, 11932, mode);  // reinstalling keeps the first saved vector
    EXPECT_EQ(platform::GetVector(8), platform::EntryPoint(zfbios::TimerInterrupt));
    zfbios::SetTimerHandler(nullptr, 0, 0);
    EXPECT_EQ(platform::GetVector(8), before);
    EXPECT_EQ(pit::Divisor(0), 0x10000u);
    EXPECT_EQ(zfbios::TimerStep, 0x10000u);
    // A marker value: removing a handler that is no longer installed must still reset TimerStep,
    // but leave the vector as it is.
    zfbios::TimerStep = 5;
    zfbios::SetTimerHandler(nullptr, 0, 0);
    EXPECT_EQ(zfbios::TimerStep, 0x10000u);
    EXPECT_EQ(platform::GetVector(8), before);
    int calls = tickCalls;
    Run(kSecond);
    EXPECT_EQ(tickCalls, calls);
  }
}

TEST_F(TimerTest, TicksWaitWhileInterruptsAreDisabled) {
  platform::DisableInterrupts();
  // A second holds 18 timer periods, none of which may reach the clock yet.
  Run(kSecond);
  EXPECT_EQ(Ticks(), 0u);
  platform::EnableInterrupts();
  platform::SafePoint();
  EXPECT_EQ(Ticks(), 1u) << "the controller latched one request, the others were lost";
}

TEST_F(TimerTest, SpeakerOnAndOff) {
  zfbios::SpeakerSwitch(true);
  EXPECT_EQ(zfbios::SpeakerOn, 1);
  // Bits 0 and 1 of port 61h are the gate of timer channel 2 and the speaker's data line; both
  // have to be set for sound.
  EXPECT_EQ(platform::speaker::Port61() & 3, 3);
  EXPECT_EQ(pit::Mode(2), 0);
  EXPECT_EQ(pit::AccessMode(2), 1);
  EXPECT_TRUE(platform::speaker::Sounding());
  zfbios::SpeakerSwitch(false);
  EXPECT_EQ(zfbios::SpeakerOn, 0);
  EXPECT_EQ(platform::speaker::Port61() & 3, 0);
  // Switching off also puts channel 2 back into square-wave mode with two-byte loading, in place
  // of the mode 0 and low-byte access used while the speaker was on.
  EXPECT_EQ(pit::Mode(2), 3);
  EXPECT_EQ(pit::AccessMode(2), 3);
}

TEST_F(TimerTest, ExitHookRemovesTimerAndSilencesSpeaker) {
  const platform::FarPtr before = platform::GetVector(8);
  zfbios::InputInit();
  zfbios::SetTimerHandler(CountTick, 11932, 1);
  zfbios::SpeakerSwitch(true);
  // Nothing in the test removes the handler or turns the speaker off, so both have to happen in
  // the exit chain.
  platform::RunExitChain(0);
  EXPECT_EQ(platform::GetVector(8), before);
  EXPECT_EQ(pit::Divisor(0), 0x10000u);
  EXPECT_FALSE(platform::speaker::Sounding());
}

TEST_F(TimerTest, CounterLatchReadsTheRunningCount) {
  Run(27500, 27500);  // 32815 input clocks: half-way through the first period
  // Writing 0 to port 43h latches channel 0, so that both bytes read from port 40h belong to the
  // same moment. The channel counts down from 65536, hence the subtraction below.
  platform::OutB(0x43, 0x00);
  uint16_t count = uint16_t(platform::InB(0x40) | (platform::InB(0x40) << 8));
  EXPECT_NEAR(count, 65536 - 32812, 2);
}

}  // namespace
