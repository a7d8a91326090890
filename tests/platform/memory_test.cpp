/*
 * Checks the PC's real-mode memory, BIOS data area, interrupt vectors and ports. Each test starts
 * with PowerOn. Most then write through one view and read through another, such as a second far
 * pointer, a variable's address or the vector table, so both views must reach the same bytes. The
 * interrupt test shares a file-level counter with its handler.
 */
#include <gtest/gtest.h>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"

using platform::FarPtr;

namespace {

TEST(RealModeMemory, FarPointersAddressSegmentTimesSixteenPlusOffset) {
  platform::PowerOn();
  platform::Poke8(FarPtr(0x1234, 0x0005), 0xAB);
  // Both pointers name linear 0x12345: 0x12340 + 5 and 0x10000 + 0x2345. The normalized form keeps
  // the offset below 16.
  EXPECT_EQ(platform::Peek8(FarPtr(0x1000, 0x2345)), 0xAB);
  EXPECT_EQ(platform::Normalize(FarPtr(0x1000, 0x2345)), FarPtr(0x1234, 5));
  EXPECT_EQ(platform::FromLinear(0x12345), FarPtr(0x1234, 5));
  // FFFF:FFFF is the last byte the processor can reach above 1 MiB.
  platform::Poke8(FarPtr(0xFFFF, 0xFFFF), 1);
  // 0xFFFF0 + 0xFFFF = 0x10FFEF, with no wrap at 1 MiB.
  EXPECT_EQ(FarPtr(0xFFFF, 0xFFFF).Linear(), 0x10FFEFu);
}

TEST(RealModeMemory, WordAccessesWrapInsideTheSegment) {
  platform::PowerOn();
  platform::Poke16(FarPtr(0x2000, 0xFFFF), 0xBEEF);
  EXPECT_EQ(platform::Peek8(FarPtr(0x2000, 0xFFFF)), 0xEF);
  EXPECT_EQ(platform::Peek8(FarPtr(0x2000, 0x0000)), 0xBE);  // not at 3000:0000
  // 0xFFF0 + 0x20 is 0x10010; the carry is dropped and the segment stays.
  EXPECT_EQ((FarPtr(0x2000, 0xFFF0) + 0x20), FarPtr(0x2000, 0x0010));
}

TEST(RealModeMemory, MemVarLivesAtItsFarAddress) {
  static platform::MemVar<uint16_t> v;
  platform::PowerOn();
  v = 0x4321;
  EXPECT_EQ(v.Addr().seg, platform::kDataSeg);
  EXPECT_EQ(platform::Peek16(v.Addr()), 0x4321);
  platform::Poke16(v.Addr(), 7);
  EXPECT_EQ(v.Get(), 7);
}

TEST(PowerOn, BiosDataAreaHasItsStandardValues) {
  platform::PowerOn();
  using namespace platform::bda;
  EXPECT_EQ(platform::Peek16(platform::BiosData(kCrtcPort)), 0x3D4);
  // Equal head and tail mean an empty keyboard ring; 0x1E to 0x3E holds sixteen two-byte entries.
  EXPECT_EQ(platform::Peek16(platform::BiosData(kKbdHead)), 0x1E);
  EXPECT_EQ(platform::Peek16(platform::BiosData(kKbdTail)), 0x1E);
  EXPECT_EQ(platform::Peek16(platform::BiosData(kKbdStart)), 0x1E);
  EXPECT_EQ(platform::Peek16(platform::BiosData(kKbdEnd)), 0x3E);
}

int calls = 0;
void Count(platform::Regs& r) {
  ++calls;
  r.bx = 0x55;
}

TEST(Interrupts, VectorsCanBeReadReplacedAndCalled) {
  platform::PowerOn();
  FarPtr entry = platform::EntryPoint(Count);
  EXPECT_EQ(platform::EntryPoint(Count), entry);
  platform::SetVector(0x60, entry);
  // A vector takes four bytes, offset word first: 0x60 * 4 = 0x180.
  EXPECT_EQ(platform::Peek16(FarPtr(0, 0x180)), entry.ofs);
  EXPECT_EQ(platform::Peek16(FarPtr(0, 0x182)), entry.seg);
  platform::Regs r;
  calls = 0;
  platform::Intr(0x60, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.bx, 0x55);
  platform::SetVector(0x60, platform::kNil);
  platform::Intr(0x60, r);  // nothing behind the vector: a bare return
  EXPECT_EQ(calls, 1);
}

TEST(Ports, EmptyBusReadsAllOnes) {
  platform::PowerOn();
  EXPECT_EQ(platform::InB(0x2F8), 0xFF);
  // Nothing answers there: a write is lost and does not show in the next read.
  platform::OutB(0x2F8, 1);
  EXPECT_EQ(platform::InB(0x2F8), 0xFF);
  platform::OutW(0x2F8, 0x1234);
  EXPECT_EQ(platform::InW(0x2F8), 0xFFFF);
}

}  // namespace
