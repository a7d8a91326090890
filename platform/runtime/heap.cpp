/*
 * Keeps the books of a real-mode heap in host memory: one static state holds the top pointer and a
 * map of the holes below it. GetMem tries the holes first and then raises the top, FreeMem merges
 * what comes back, and the two Avail functions read the same state.
 */
#include "runtime/heap.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "runtime/runtime.h"

namespace modexkit::platform {

namespace {

// Pieces are handed out in multiples of 8 bytes, the runtime heap's granularity.
constexpr uint32_t kGrain = 8;

struct HeapState {
  uint32_t org = uint32_t(kHeapOrgSeg) << 4;
  uint32_t end = uint32_t(kHeapEndSeg) << 4;
  uint32_t ptr = uint32_t(kHeapOrgSeg) << 4;
  std::map<uint32_t, uint32_t> holes;  // start -> size, all below ptr
};

HeapState& H() {
  static HeapState h;
  return h;
}

uint32_t RoundUp(uint32_t n) { return (n + kGrain - 1) / kGrain * kGrain; }

}  // namespace

void ResetHeap() {
  HeapState& h = H();
  h.end = uint32_t(kHeapEndSeg) << 4;
  h.ptr = h.org;
  h.holes.clear();
}

void SetHeapEnd(uint16_t endSeg) {
  ResetHeap();
  // Clamped to the origin so that the unsigned end - ptr cannot wrap.
  H().end = std::max(H().org, uint32_t(endSeg) << 4);
}

// Takes the lowest hole that fits, not the tightest. With a 24-byte hole, a request for 10 rounds
// to 16 and leaves an 8-byte hole 16 bytes further up.
FarPtr GetMem(uint32_t size) {
  if (size == 0 || size > kMaxHeapPiece) return kNil;
  HeapState& h = H();
  uint32_t n = RoundUp(size);
  for (auto it = h.holes.begin(); it != h.holes.end(); ++it) {
    if (it->second < n) continue;
    uint32_t at = it->first;
    uint32_t rest = it->second - n;
    h.holes.erase(it);
    if (rest > 0) h.holes[at + n] = rest;
    return FromLinear(at);
  }
  if (h.end - h.ptr < n) return kNil;
  uint32_t at = h.ptr;
  h.ptr += n;
  return FromLinear(at);
}

// The checks come before the first change to the map, so a rejected piece leaves the heap as it
// was. Merging with both neighbours keeps holes from touching, which lets GetMem test one hole at
// a time.
void FreeMem(FarPtr p, uint32_t size) {
  if (p.IsNil() || size == 0) return;
  HeapState& h = H();
  uint32_t at = p.Linear();
  uint32_t n = RoundUp(size);
  if (at < h.org || at + n > h.ptr || (at - h.org) % kGrain != 0) RunError(204);
  auto next = h.holes.lower_bound(at);
  if (next != h.holes.end() && next->first < at + n) RunError(204);
  if (next != h.holes.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second > at) RunError(204);
    if (prev->first + prev->second == at) {
      at = prev->first;
      n += prev->second;
      h.holes.erase(prev);
    }
  }
  if (next != h.holes.end() && next->first == at + n) {
    n += next->second;
    h.holes.erase(next);
  }
  if (at + n == h.ptr) {
    h.ptr = at;  // a hole at the top goes back to the unused heap
  } else {
    h.holes[at] = n;
  }
}

uint32_t MaxAvail() {
  const HeapState& h = H();
  uint32_t best = h.end - h.ptr;
  for (const auto& [at, n] : h.holes) best = std::max(best, n);
  return best;
}

uint32_t MemAvail() {
  const HeapState& h = H();
  uint32_t sum = h.end - h.ptr;
  for (const auto& [at, n] : h.holes) sum += n;
  return sum;
}

FarPtr HeapPtr() { return FromLinear(H().ptr); }

}  // namespace modexkit::platform
