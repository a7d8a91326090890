// A freshly powered-on PC on a virtual clock, with the input unit at its start values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/core/key_input.h"
#include "zfbios_internal.h"
#include "modexkit/platform/memory.h"
#include "modexkit/zfbios.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHostLink(&clock);
    platform::ResetRuntime();
    platform::PowerOn();
    zfbios::ResetInputUnit();
    modexkit::host::ResetHostInput();
    modexkit::host::SetKeyLayout(modexkit::host::Layout::German);
  }
  void TearDown() override { platform::SetHostLink(nullptr); }

  // Lets emulated time pass in small steps, with a safe point after each.
  void Run(uint64_t micros, uint64_t step = 1000) {
    for (uint64_t t = 0; t < micros; t += step) {
      clock.Advance(step);
      platform::SafePoint();
    }
  }

  static uint8_t Bda8(uint16_t ofs) { return platform::Peek8(platform::BiosData(ofs)); }
  static uint16_t Bda16(uint16_t ofs) { return platform::Peek16(platform::BiosData(ofs)); }
  static uint32_t Ticks() { return platform::Peek32(platform::BiosData(platform::bda::kTicks)); }
  static void SetBda8(uint16_t ofs, uint8_t v) { platform::Poke8(platform::BiosData(ofs), v); }
  static void SetBda16(uint16_t ofs, uint16_t v) { platform::Poke16(platform::BiosData(ofs), v); }

  // The words waiting in the BIOS keyboard buffer, oldest first; the buffer is left empty.
  static std::vector<uint16_t> TakeBuffer() {
    std::vector<uint16_t> words;
    namespace bda = platform::bda;
    uint16_t head = Bda16(bda::kKbdHead);
    while (head != Bda16(bda::kKbdTail)) {
      words.push_back(Bda16(head));
      head = uint16_t(head + 2);
      if (head >= Bda16(bda::kKbdEnd)) head = Bda16(bda::kKbdStart);
    }
    SetBda16(bda::kKbdHead, head);
    return words;
  }

  platform::VirtualClock clock;
};
