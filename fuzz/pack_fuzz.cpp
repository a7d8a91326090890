// A pack file and a data file, the member looked up in the directory and read to its end.
// Input: pack length (2 bytes, little-endian), the pack file, then the data file. The member
// asked for is the name in the directory's first entry.
#include <algorithm>
#include <cstring>

#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fsys;
  using fuzz::Check;
  if (size < 2) return 0;
  // Static, so one pair of in-memory files serves the whole run; Set empties and refills them for
  // each input.
  static fuzz::MemFile pack, store;
  fuzz::StartLayer();
  // The claimed length is cut to the bytes present: with size 10 and a length field of 300,
  // packLen is 8 and the data file is empty.
  const size_t packLen = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  const uint8_t* packBytes = data + 2;
  const uint8_t* storeBytes = packBytes + packLen;
  const size_t storeLen = size - 2 - packLen;
  pack.Set(packBytes, packLen);
  store.Set(storeBytes, storeLen);
  const fuzz::Style style = fuzz::PickStyle(data, size);
  SetSlotBuffer(0, style.buffer);
  SetRecordTable(uint16_t(1 + style.resizeAt % 7));  // the directory is read in pieces this large

  std::string member = "M";
  if (packLen >= kPackHeaderSize + kMemberNameSize) {
    const char* at = reinterpret_cast<const char*>(packBytes + kPackHeaderSize);
    // strnlen, because a name that fills its whole field has no terminating zero.
    member.assign(at, strnlen(at, kMemberNameSize));
  }
  PackEntry e;
  const bool found = FindPackEntry(pack.Name(), member, e);
  if (found) {
    Check(e.Member == member, "the entry found is the member asked for");
    // Must come before the reads through r below: Check aborts on a false result, so r stays
    // within packBytes.
    Check(e.DirPos >= kPackHeaderSize && (e.DirPos - kPackHeaderSize) % kRecordSize == 0 &&
              e.DirPos + kRecordSize <= packLen,
          "the entry found lies inside the directory");
    const uint8_t* r = packBytes + e.DirPos;
    Check(e.Start == detail::GetLE32(r + 12) && e.Stored == detail::GetLE32(r + 16) && e.Method == r[20] &&
              e.HasHeader == (r[21] != 0),
          "the entry found holds its directory bytes");
  }
  Check(!PackFile.IsOpen(), "a look-up closes the pack");

  OpenPackMember(0, store.Name(), member, pack.Name());
  // The refused path also sets the slot's buffer back to 0, as CloseAndCheck does at the normal
  // end, so the next input starts alike.
  if (SlotMode[0] == 0) {
    fuzz::CheckRefused(0);
    Check(found || SlotError[0] == kErrNoMember, "a member not found is error 24");
    SetSlotBuffer(0, 0);
    return 0;
  }
  Check(found, "only a member in the directory opens");
  // Summed in 64 bits: a Start near 0xFFFFFFFF plus the header would otherwise wrap to a small
  // offset.
  const uint64_t skip = uint64_t(e.Start) + (e.HasHeader ? kHeaderSize : 0);
  const uint64_t inFile = storeLen > skip ? storeLen - skip : 0;
  const uint64_t inEntry = e.HasHeader ? e.Stored - kHeaderSize : e.Stored;
  const uint8_t method = SlotParams[0][0];
  // Either the data file or the entry can end first, so the smaller one bounds the output.
  uint64_t most = detail::MaxDecoded(method, std::min(inFile, inEntry));
  if (e.HasHeader) {
    Check(SlotLength[0] <= most, "an accepted header's length fits the member's data");
    most = SlotLength[0];
  }
  const uint64_t n = fuzz::ReadToEnd(0, style, most);
  Check(detail::MethodDefined(method), "a member whose method is none is refused at the opening");
  // A bare member has no stated length to fall short of, so running out of bytes is its normal
  // end.
  if (!e.HasHeader) {
    Check(SlotError[0] == 0, "a bare member ends with its bytes, without error");
  } else if (SlotError[0] == 0) {
    Check(n == SlotLength[0], "a reading without error gives the header's length");
  } else {
    Check(SlotError[0] == kErrShortData && n < SlotLength[0], "a reading that stops early is error 26");
  }
  fuzz::CloseAndCheck(0);
  return 0;
}
