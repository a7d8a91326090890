// Inputs on which fuzzing caught the readers out, kept as ordinary cases.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace fsys;

namespace {

class ReaderFindings : public FilesTest {};

Bytes Entry(const char* name, uint32_t start, uint32_t stored, uint8_t method, bool header) {
  Bytes e(23, 0);
  for (size_t k = 0; name[k] != 0; ++k) e[k] = uint8_t(name[k]);
  for (int k = 0; k < 4; ++k) e[12 + k] = uint8_t(start >> (8 * k));
  for (int k = 0; k < 4; ++k) e[16 + k] = uint8_t(stored >> (8 * k));
  e[20] = method;
  e[21] = header ? 1 : 0;
  return e;
}

// A member that its entry calls bare, of method FFh, in front of data that starts with a
// header: the entry's method was taken as "read the header", and the member read as headed.
TEST_F(ReaderFindings, APackMembersOwnEntrySaysWhetherItHasAHeader) {
  WriteHostFile(Path("d.bin"), {'Z', 'F', 'S', 0, 16, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 'a', 'b', 'c'});
  Bytes pack = {'Z', 'F', 'P', 2, 0};
  for (const Bytes& e : {Entry("M", 0, 0xFFFFFED1, 0xFF, false), Entry("H", 0, 19, 0xFF, true)})
    pack.insert(pack.end(), e.begin(), e.end());
  WriteHostFile(Path("p.fsy"), pack);

  OpenPackMember(0, "d.bin", "M", "p.fsy");
  EXPECT_EQ(SlotError[0], kErrMethod);
  EXPECT_EQ(SlotEof[0], 1);
  EXPECT_EQ(ReadSlotByte(0), 0);
  EXPECT_EQ(SlotCount[0], 0u);
  CloseSlot(0);

  OpenPackMember(0, "d.bin", "H", "p.fsy");  // the same bytes through an entry that has the header
  uint8_t back[8] = {};
  EXPECT_EQ(ReadSlotBlock(0, back, 8), 3u);
  EXPECT_EQ(SlotError[0], 0);
  EXPECT_EQ(std::string(back, back + 3), "abc");
  CloseSlot(0);
}

}  // namespace
