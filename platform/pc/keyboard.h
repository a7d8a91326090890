// The keyboard controller (8042): bytes from the keyboard wait in a queue, one at a time is
// put into the output buffer at port 60h and announced with IRQ 1. Reading port 60h empties
// the buffer (the byte stays readable until the next one arrives); the next byte follows at a
// safe point once the previous request has been taken.
//
// A make code can carry the character that the host's keyboard layout typed with it (code
// page 437). The BIOS keyboard handler stores that character instead of translating the scan
// code itself, so the buffer receives what the user's own layout produced.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::keyboard {

constexpr int kNoChar = -1;   // the BIOS translates the scan code itself
constexpr int kNothing = -2;  // the layout typed nothing (a dead key): no buffer word

// Queues bytes from the keyboard as they arrive on the wire.
void SendBytes(std::initializer_list<uint8_t> bytes);
// Queues a make code (after its prefix bytes); `typedChar` is the layout's character or
// kNoChar. With `awaitsText` the character may still arrive through AttachText, as host
// window systems report typed text after the key.
void SendMake(std::initializer_list<uint8_t> bytes, int typedChar, bool awaitsText);
// Gives the newest queued make code that awaits text its character; false when none does.
bool AttachText(uint8_t cp437);
// No make code in the queue waits for text any longer.
void CloseText();

// The byte in the output buffer and the character the host attached to it.
uint8_t OutputByte();
int TypedChar();
// Bytes not yet handed to the processor.
int Queued();

// Moves queued bytes into the output buffer and raises IRQ 1 for each; safe points only.
void Service();
// Power-on: empty queue and buffer; claims ports 60h and 64h.
void Reset();

}  // namespace modexkit::platform::keyboard
