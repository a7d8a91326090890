// A bare stream (no header) read through the file layer to the end. The first input byte is
// the method; the stream is the rest, read from position 1 of the same file.
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fsys;
  using fuzz::Check;
  if (size == 0 || data[0] == kMethodFromHeader) return 0;  // that one asks for a header: fuzz_stored
  static fuzz::MemFile file;
  fuzz::StartLayer();
  file.Set(data, size);
  const fuzz::Style style = fuzz::PickStyle(data, size);
  SetSlotBuffer(0, style.buffer);

  const uint8_t method = data[0];
  OpenReadSlot(0, file.Name(), 1, method);
  if (!detail::MethodDefined(method)) {
    Check(SlotError[0] == kErrMethod, "a number that is no method is refused, error 19");
    fuzz::CheckRefused(0);
    SetSlotBuffer(0, 0);
    return 0;
  }
  Check(SlotMode[0] == kModeRead, "a bare stream of an existing file opens");
  fuzz::ReadToEnd(0, style, detail::MaxDecoded(method, size - 1));
  Check(SlotError[0] == 0, "a bare stream ends with its bytes, without error");
  fuzz::CloseAndCheck(0);
  return 0;
}
