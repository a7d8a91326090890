// The stored header's fixed bytes, each changed alone: the signature and the header's size make
// it no stored data (error 22), a method that does not exist is error 19.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

using namespace fsys;

namespace {

class StoredHeader : public FilesTest {};

TEST_F(StoredHeader, EachFixedByteChangedAlone) {
  const Bytes data = {'a', 'b', 'c'};
  OpenWriteSlot(0, "h.bin", 0, kDirHeader);
  WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  CloseSlot(0);
  const Bytes file = ReadHostFile(Path("h.bin"));
  ASSERT_EQ(file.size(), 19u);
  struct Case {
    size_t at;
    uint8_t value, error;
  };
  for (const Case& c :
       {Case{0, 'Z', 0}, Case{0, 'z', kErrSignature}, Case{1, 'E', kErrSignature},
        Case{2, 'P', kErrSignature}, Case{3, 17, kErrMethod}, Case{3, 25, kErrMethod}, Case{3, 24, 0},
        Case{4, 15, kErrSignature}, Case{4, 17, kErrSignature}, Case{4, 0, kErrSignature}}) {
    const std::string what = "byte " + std::to_string(c.at) + " = " + std::to_string(c.value);
    Bytes x = file;
    x[c.at] = c.value;
    WriteHostFile(Path("h.bin"), x);
    OpenReadSlot(0, "h.bin");
    EXPECT_EQ(SlotError[0], c.error) << what;
    EXPECT_EQ(SlotMode[0], c.error == 0 ? kModeRead : 0) << what;
    CloseSlot(0);
  }
}

}  // namespace
