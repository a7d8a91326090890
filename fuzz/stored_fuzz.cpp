// Stored data with its header, read through the file layer to the end: the reading ends with
// the header's length or with an error, never past what the stored bytes hold.
#include <algorithm>

#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fsys;
  using fuzz::Check;
  static fuzz::MemFile file;
  fuzz::StartLayer();
  file.Set(data, size);
  const fuzz::Style style = fuzz::PickStyle(data, size);
  SetSlotBuffer(0, style.buffer);

  OpenReadSlot(0, file.Name());
  if (SlotMode[0] == 0) {
    fuzz::CheckRefused(0);
    SetSlotBuffer(0, 0);
    return 0;
  }
  const uint8_t method = SlotParams[0][0];
  const uint32_t length = SlotLength[0];
  const uint64_t most = detail::MaxDecoded(method, size > kHeaderSize ? size - kHeaderSize : 0);
  Check(length <= most, "an accepted header's length fits its data");
  const uint64_t n = fuzz::ReadToEnd(0, style, std::min<uint64_t>(length, most));
  Check(detail::MethodDefined(method), "a header naming no method is refused at the opening");
  if (SlotError[0] == 0) {
    Check(n == length, "a reading without error gives the header's length");
  } else {
    Check(SlotError[0] == kErrShortData && n < length, "a reading that stops early is error 26");
  }
  fuzz::CloseAndCheck(0);
  return 0;
}
