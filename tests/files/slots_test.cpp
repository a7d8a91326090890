/*
 * Takes the slots through start-up, opening, writing, reading, closing and shutdown, and checks
 * the global arrays, the heap and the bytes on disk. All slots share one heap block for their
 * buffers, so a change to one can move or limit the others. Written bytes pass through a slot's
 * buffer to its file, and the lengths in the header and the pack entry become final in CloseSlot,
 * which is why finished files are examined after it. Failures show up in SlotError, SlotIoResult
 * and LastFileError rather than as exceptions.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "modexkit/platform/typed_file.h"
#include "platform/runtime/heap.h"

using namespace fsys;

namespace {

class Slots : public FilesTest {};

// 624 bytes of heap: the start-up record (24) leaves 600.
class SmallHeap : public FilesTest {
 protected:
  // 39 paragraphs of 16 bytes make the 624. The limit is set in the constructor because googletest
  // runs that before SetUp.
  SmallHeap() { heapEndSeg_ = platform::kHeapOrgSeg + 39; }
};

TEST_F(Slots, ShutdownRightAfterStartUpClosesEverySlotAndFreesEverything) {
  const uint32_t wholeHeap = uint32_t(platform::kHeapEndSeg - platform::kHeapOrgSeg) * 16;
  EXPECT_EQ(RecordCount, 1);
  // The one start-up record occupies 24 bytes of heap, although a record is 23 bytes long.
  EXPECT_EQ(platform::MemAvail(), wholeHeap - 24);
  for (int round = 0; round < 2; ++round) {  // a second call ends in the same state
    ShutdownFiles();
    for (int s = 0; s < kSlotCount; ++s) {
      // Closing a slot that was never opened leaves this result behind, so it is the expected
      // outcome here and not a failure.
      EXPECT_EQ(SlotIoResult[s], platform::io::kFileNotOpen) << "slot " << s;
      EXPECT_EQ(SlotEof[s], 1);
      EXPECT_EQ(SlotMode[s], 0);
      EXPECT_EQ(BufSize[s], 0);
    }
    EXPECT_EQ(LastIoResult, platform::io::kFileNotOpen);
    EXPECT_EQ(RecordCount, 0);
    EXPECT_TRUE(RecordTable.Get().IsNil());
    EXPECT_TRUE(BufferBlock.Get().IsNil());
    EXPECT_EQ(platform::MemAvail(), wholeHeap);
  }
}

TEST_F(Slots, StartUpAndExitHookRunThroughTheExitChain) {
  EXPECT_EQ(platform::ExitProc, &FilesExit);
  // Gives the exit hook a buffer to release in addition to the start-up record.
  SetSlotBuffer(0, 500);
  EXPECT_EQ(platform::RunExitChain(0), 0);
  EXPECT_EQ(platform::ExitProc, nullptr);
  EXPECT_EQ(RecordCount, 0);
  EXPECT_EQ(BufSize[0], 0);
  EXPECT_EQ(platform::MemAvail(), uint32_t(platform::kHeapEndSeg - platform::kHeapOrgSeg) * 16);
}

TEST_F(Slots, SetFileErrorRoutesCodes) {
  struct Case {
    // The last two fields are the expected LastFileError and the expected SlotError of slot 2,
    // whichever slot the call names.
    uint8_t slot, code, last, slotError;
  };
  const Case cases[] = {
      {255, 5, 5, 0},  // the layer as a whole
      {9, 5, 23, 0},   // no such slot
      {2, 0, 0, 0},    // code 0 changes nothing
      {2, 7, 7, 7},
  };
  for (const Case& c : cases) {
    // Both codes start from 0 in each row, so a value left by the row before cannot pass for a
    // result.
    LastFileError = 0;
    SlotError[2] = 0;
    SetFileError(c.slot, c.code);
    EXPECT_EQ(LastFileError, c.last) << int(c.slot) << "/" << int(c.code);
    EXPECT_EQ(SlotError[2], c.slotError) << int(c.slot) << "/" << int(c.code);
  }
}

TEST_F(Slots, SlotNumbersAboveSevenAreError23OrIgnored) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers.
    void (*op)();
    uint8_t last;
  };
  const Case cases[] = {
      {"CloseSlot", [] { CloseSlot(8); }, 23},
      {"FlushSlotBuffer", [] { FlushSlotBuffer(9); }, 23},
      {"FlushEncoder", [] { FlushEncoder(200); }, 23},
      {"EncodeSlotByte", [] { EncodeSlotByte(8, 1); }, 23},
      {"OpenWriteSlot", [] { OpenWriteSlot(8, "x.bin", 0); }, 23},
      {"ReadSlotByte", [] { ReadSlotByte(8); }, 23},
      {"PutSlotByte", [] { PutSlotByte(8, 1); }, 0},
      {"SetSlotBuffer", [] { SetSlotBuffer(8, 100); }, 0},
  };
  for (const Case& c : cases) {
    LastFileError = 0;
    c.op();
    EXPECT_EQ(LastFileError, c.last) << c.what;
    // A bad slot number is reported in LastFileError alone; no existing slot may be blamed for it.
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(SlotError[s], 0) << c.what;
  }
  EXPECT_FALSE(fs::exists(Path("x.bin")));
  // The number 8 must not be clamped to the last slot, which would have given slot 7 a buffer.
  EXPECT_EQ(BufSize[7], 0);
}

TEST_F(Slots, OneSlotBufferMovesTheLaterParts) {
  const uint32_t before = platform::MemAvail();
  SetSlotBuffer(3, 1000);
  EXPECT_EQ(BufSize[3], 1000);
  // Parts lie in slot order, so an offset is the sum of the sizes before it: slots 0 to 3 start at
  // 0, and 4 to 7 start behind slot 3's 1000 bytes.
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(BufOffset[s], s <= 3 ? 0 : 1000) << "slot " << s;
  EXPECT_EQ(platform::MemAvail(), before - 1000);
  // A buffer for an earlier slot pushes slot 3 to 24 and slot 4 to 24 + 1000 = 1024, while slot 3
  // keeps its size.
  SetSlotBuffer(1, 24);
  EXPECT_EQ(BufOffset[3], 24);
  EXPECT_EQ(BufOffset[4], 1024);
  EXPECT_EQ(platform::MemAvail(), before - 1024);
  SetAllSlotBuffers(0);
  EXPECT_EQ(platform::MemAvail(), before);
  // Asking for more than one heap piece holds gives what one piece can take.
  SetSlotBuffer(0, 0xFFFF);
  EXPECT_EQ(BufSize[0], platform::kMaxHeapPiece);
  EXPECT_FALSE(BufferBlock.Get().IsNil());
}

TEST_F(SmallHeap, BuffersShrinkToTheLargestFreeBlock) {
  SetSlotBuffer(0, 400);
  EXPECT_EQ(BufSize[0], 400);
  EXPECT_EQ(platform::MaxAvail(), 200u);
  SetSlotBuffer(1, 1000);  // largest block 600 once the buffer is freed, others hold 400
  // The request is cut to what the others leave, 600 - 400 = 200, and slot 0 keeps its 400.
  EXPECT_EQ(BufSize[1], 200);
  EXPECT_EQ(BufOffset[1], 400);
  // 400 + 200 use up the heap, so this request ends with no buffer at all rather than taking room
  // from the other slots.
  SetSlotBuffer(2, 50);
  EXPECT_EQ(BufSize[2], 0);
  // An opening needs a buffer and there is no heap left for one.
  OpenWriteSlot(2, "x.bin", 0);
  EXPECT_EQ(SlotError[2], kErrNoBuffer);
  EXPECT_EQ(SlotMode[2], 0);
}

TEST_F(SmallHeap, RecordTableShrinksToTheHeap) {
  SetRecordTable(100);
  // 27 records. The old table has to be given back before the new one is sized: with its 24 bytes
  // still taken, 600 / 23 would give 26.
  EXPECT_EQ(RecordCount, 624 / 23);
  // A request for 0 still leaves one record.
  SetRecordTable(0);
  EXPECT_EQ(RecordCount, 1);
}

TEST_F(Slots, RecordTableIsCappedAt2848Records) {
  const uint32_t before = platform::MemAvail() + 24;  // without the start-up record
  SetRecordTable(5000);
  EXPECT_EQ(RecordCount, 2848);
  // 2848 records of 23 bytes are 65504 bytes, just under 64K.
  EXPECT_EQ(platform::MemAvail(), before - 65504);
  SetRecordTable(0);
  EXPECT_EQ(RecordCount, 1);
  EXPECT_EQ(platform::MemAvail(), before - 24);
}

// An opening made by hand, the way any opening must leave a slot: a file with other
// contents around the stored data, a pack file with a directory entry to patch.
TEST_F(Slots, CloseCutsTheFileAndPatchesHeaderAndDirectoryEntry) {
  WriteHostFile(Path("store.bin"), Bytes(1000, 0xEE));
  WriteHostFile(Path("pack.fsy"), Bytes(64, 0xDD));
  SetSlotBuffer(0, 64);  // several buffer writes on the way
  platform::Assign(SlotFile[0], "store.bin");
  platform::Reset(SlotFile[0], 1);
  // The write position starts behind the 16 header bytes, whose place begins at StartPos. Data
  // written at 100 itself would be overwritten in part when the length is filled in.
  platform::Seek(SlotFile[0], 100 + 16);
  ASSERT_EQ(platform::IOResult(), 0);
  SlotMode[0] = kModeWrite;
  SlotParams[0][0] = 0;
  StartPos[0] = 100;
  DirPos[0] = 20;
  DirFlags[0] = 8;
  PackName[0] = "pack.fsy";
  Bytes data;
  for (int i = 0; i < 300; ++i) data.push_back(uint8_t(i * 7));
  // With a 64-byte buffer, 300 bytes fill it four times and leave 44 for CloseSlot to write out.
  for (uint8_t b : data) EncodeSlotByte(0, b);
  EXPECT_EQ(SlotCount[0], 300u);
  EXPECT_EQ(SlotLength[0], 300u);
  CloseSlot(0);

  const Bytes store = ReadHostFile(Path("store.bin"));
  // 100 bytes in front, 16 for the header and 300 of data; the old contents beyond that are gone.
  ASSERT_EQ(store.size(), 416u);  // cut after the last byte written
  // The length sits 11 bytes into the header, at 100 + 11. The neighbours at 110 and 115 keep
  // their filler, which shows that just four bytes were patched.
  EXPECT_EQ(LE32(store, 111), 300u);
  EXPECT_EQ(store[110], 0xEE);
  EXPECT_EQ(store[115], 0xEE);
  EXPECT_EQ(Bytes(store.begin() + 116, store.end()), data);
  const Bytes pack = ReadHostFile(Path("pack.fsy"));
  ASSERT_EQ(pack.size(), 64u);
  // The stored size sits 16 bytes into the entry, at 20 + 16, and includes the header: 16 + 300 =
  // 316. Unlike the data file, the pack keeps its full length.
  EXPECT_EQ(LE32(pack, 36), 316u);
  EXPECT_EQ(pack[35], 0xDD);
  EXPECT_EQ(pack[40], 0xDD);
  EXPECT_EQ(SlotIoResult[0], 0);
  EXPECT_EQ(SlotMode[0], 0);
  EXPECT_EQ(SlotEof[0], 1);
  EXPECT_EQ(DirFlags[0], 0);
  EXPECT_EQ(SlotError[0], 0);
}

TEST_F(Slots, OpeningWritesHeaderAndRegistersInTheDefaultPack) {
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  OpenWriteSlot(0, "one.dat", 0, kDirBoth, false, "", "ONE");
  WriteSlotBlock(0, data.data(), 300);
  CloseSlot(0);
  OpenWriteSlot(0, "one.dat", 9, kDirBoth, true, "", "TWO");  // appended after ONE
  WriteSlotBlock(0, data.data(), 300);
  CloseSlot(0);

  const Bytes store = ReadHostFile(Path("one.dat"));
  EXPECT_EQ(Bytes(store.begin(), store.begin() + 5), (Bytes{'Z', 'F', 'S', 0, 16}));
  EXPECT_EQ(LE32(store, 11), 300u);
  // TWO begins where ONE ends, at 16 + 300 = 316, with a header of its own that holds the unpacked
  // length.
  EXPECT_EQ(LE32(store, 316 + 11), 300u);
  PackEntry one, two;
  ASSERT_TRUE(FindPackEntry("", "ONE", one));
  ASSERT_TRUE(FindPackEntry("", "TWO", two));
  PackEntry none;
  EXPECT_FALSE(FindPackEntry("", "THREE", none));
  EXPECT_EQ(one.Start, 0u);
  EXPECT_EQ(one.Stored, 316u);
  EXPECT_EQ(two.Start, 316u);
  EXPECT_EQ(two.Stored, store.size() - 316);
  EXPECT_EQ(two.Method, 9);
  // The second entry follows the 5-byte pack header and one 23-byte record.
  EXPECT_EQ(two.DirPos, 5u + 23u);
  const Bytes pack = ReadHostFile(Path(kDefaultPackName));
  EXPECT_EQ(pack.size(), 5u + 2 * 23);
  EXPECT_EQ(LE32(pack, two.DirPos + 16), two.Stored);

  // Both members read back through the directory, each stopping at its own end.
  for (const char* member : {"ONE", "TWO"}) {
    OpenPackMember(1, "one.dat", member);
    Bytes back(400);
    // Asks for more than the member holds. ONE is followed directly by TWO in the same file, so a
    // reader that missed the member's end would return more than 300 bytes.
    EXPECT_EQ(ReadSlotBlock(1, back.data(), 400), 300u) << member;
    back.resize(300);
    EXPECT_EQ(back, data) << member;
    EXPECT_EQ(SlotEof[1], 1);
    EXPECT_EQ(SlotError[1], 0);
    CloseSlot(1);
  }
}

TEST_F(Slots, CountOnlySlotCountsAndStoresNothing) {
  SetSlotBuffer(1, 16);
  OpenCountSlot(1, 0);
  // 40 bytes are more than the 16-byte buffer could take, yet BufFill stays 0: bytes for a
  // count-only slot are counted and never buffered.
  for (int i = 0; i < 40; ++i) PutSlotByte(1, uint8_t(i));
  EXPECT_EQ(BytesOut[1], 40u);
  EXPECT_EQ(BufFill[1], 0);
  for (int i = 0; i < 100; ++i) EncodeSlotByte(1, 0x41);
  // Method 0 turns each encoded byte into one output byte, so the count goes from 40 to 140.
  EXPECT_EQ(BytesOut[1], 140u);
  CloseSlot(1);
  EXPECT_EQ(SlotMode[1], 0);
  EXPECT_EQ(SlotEof[1], 1);
}

TEST_F(Slots, OpeningFailuresLeaveTheSlotClosedWithACode) {
  WriteHostFile(Path("junk.fsy"), Bytes(40, 'x'));
  // Sixteen bytes, as long as a header, so the opening is refused for its signature and not for
  // being too short.
  WriteHostFile(Path("plain.txt"),
                Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'});
  struct Case {
    const char* what;
    void (*open)();
    uint8_t code;
  };
  const Case cases[] = {
      {"missing folder", [] { OpenWriteSlot(0, "no/such/x.bin", 0); }, kErrOpen},
      {"long member name", [] { OpenWriteSlot(0, "a.bin", 0, kDirBoth, false, "", "THIRTEENCHARS"); },
       kErrMemberName},
      {"not a pack", [] { OpenWriteSlot(0, "b.bin", 0, kDirEntry, false, "junk.fsy", "B"); }, kErrSignature},
      {"read missing", [] { OpenReadSlot(0, "none.bin"); }, kErrOpen},
      {"no header", [] { OpenReadSlot(0, "plain.txt"); }, kErrSignature},
      {"no member", [] { OpenPackMember(0, "plain.txt", "NOPE"); }, kErrNoMember},
  };
  for (const Case& c : cases) {
    SlotError[0] = 0;
    c.open();
    EXPECT_EQ(SlotError[0], c.code) << c.what;
    EXPECT_EQ(SlotMode[0], 0) << c.what;
    EXPECT_FALSE(SlotFile[0].IsOpen()) << c.what;
  }
  EXPECT_EQ(ReadHostFile(Path("junk.fsy")), Bytes(40, 'x'));  // a foreign file is left alone

  // Slot 0 is now in use, so the second opening has to be refused before it creates d.bin.
  OpenWriteSlot(0, "c.bin", 0);
  OpenWriteSlot(0, "d.bin", 0);
  EXPECT_EQ(SlotError[0], kErrSlotBusy);
  EXPECT_FALSE(fs::exists(Path("d.bin")));
}

TEST_F(Slots, AFullDiskIsError27AndNeverSuccess) {
  REQUIRE_DEVICE(file_kinds::kFull);
  // On Linux this device opens normally, but every write to it fails for lack of space.
  OpenWriteSlot(0, "/dev/full", 0, kDirHeader);  // the header itself cannot be stored
  EXPECT_EQ(SlotError[0], kErrShortWrite);
  EXPECT_EQ(SlotMode[0], 0);

  SetSlotBuffer(0, 512);
  // Without a header the opening writes nothing and succeeds; the failure comes when a full buffer
  // goes out.
  OpenWriteSlot(0, "/dev/full", 5, 0);
  ASSERT_EQ(SlotMode[0], kModeWrite);
  Bytes data(10000, 0x33);
  // Breaks up the runs, so that the packed data outgrows the 512-byte buffer and reaches the
  // device before the close.
  for (size_t i = 0; i < data.size(); i += 3) data[i] = uint8_t(i);
  WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  EXPECT_EQ(SlotError[0], kErrShortWrite);
  CloseSlot(0);
  // Closing must not wipe out the earlier error, or a caller that checks after CloseSlot would
  // take the file for complete.
  EXPECT_EQ(SlotError[0], kErrShortWrite);
  EXPECT_EQ(LastFileError, kErrShortWrite);
  EXPECT_EQ(SlotMode[0], 0);
}

TEST_F(Slots, AFileOrPackThatVanishesBeforeCloseIsReported) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * i);

  fs::create_directory(Path("sub"));
  OpenWriteSlot(0, "sub/x.bin", 9, kDirBoth, false, "pack.fsy", "X");
  WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  // An open file can still be written after its name is gone on POSIX systems, so the loss has to
  // be noticed at the close.
  fs::remove_all(Path("sub"));
  CloseSlot(0);
  EXPECT_NE(SlotIoResult[0], 0);
  EXPECT_EQ(SlotMode[0], 0);
  EXPECT_FALSE(SlotFile[0].IsOpen());

  OpenWriteSlot(1, "y.bin", 0, kDirBoth, false, "pack2.fsy", "Y");
  WriteSlotBlock(1, data.data(), uint32_t(data.size()));
  fs::remove(Path("pack2.fsy"));
  CloseSlot(1);
  EXPECT_EQ(SlotIoResult[1], platform::io::kFileNotOpen);
  // A failure halfway through closing must still release both the pack and the data file.
  EXPECT_FALSE(PackFile.IsOpen());
  EXPECT_FALSE(SlotFile[1].IsOpen());
  EXPECT_EQ(LE32(ReadHostFile(Path("y.bin")), 11), 5000u);  // the data file itself is complete
}

// Cut data whose length its method could still give back shows as error 26 once it runs out;
// plain data is held against its length at the opening already.
TEST_F(Slots, StoredDataCutShortIsError26) {
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);  // no runs: literal packets
  OpenWriteSlot(0, "cut.bin", 9, kDirHeader);
  WriteSlotBlock(0, data.data(), 1000);
  CloseSlot(0);
  // Keeps the header, which still promises 1000 bytes, and 600 bytes of packed data.
  fs::resize_file(Path("cut.bin"), 16 + 600);
  OpenReadSlot(0, "cut.bin");
  Bytes back(1000);
  const uint32_t got = ReadSlotBlock(0, back.data(), 1000);
  // Some of the 600 bytes are packet overhead, so fewer than 600 come back, and those must be
  // correct up to the cut.
  EXPECT_GT(got, 500u);
  EXPECT_LT(got, 600u);
  back.resize(got);
  EXPECT_EQ(back, Bytes(data.begin(), data.begin() + got));
  EXPECT_EQ(SlotEof[0], 1);
  EXPECT_EQ(SlotError[0], kErrShortData);
  EXPECT_EQ(ReadSlotByte(0), 0);
  CloseSlot(0);

  OpenWriteSlot(0, "plain.bin", 0, kDirHeader);
  WriteSlotBlock(0, data.data(), 1000);
  CloseSlot(0);
  fs::resize_file(Path("plain.bin"), 16 + 600);
  OpenReadSlot(0, "plain.bin");
  // Method 0 stores byte for byte, so 600 bytes cannot yield the 1000 in the header and the
  // opening can refuse at once.
  EXPECT_EQ(SlotError[0], kErrLength);
  EXPECT_EQ(SlotMode[0], 0);
}

}  // namespace

namespace {

// A pack directory counts its entries in 16 bits: the entry that brings it to 65535 is the
// last one taken; the next opening is error 28 and leaves the pack as it was.
TEST_F(Slots, ThePackDirectoryTakesEntriesUpTo65535) {
  // A bare pack header that claims 0xFFFD = 65533 entries, low byte first, without holding any.
  // Two more openings then reach the limit without writing tens of thousands of entries.
  WriteHostFile(Path("full.fsy"), Bytes{'Z', 'F', 'P', 0xFD, 0xFF});
  for (const char* member : {"M65534", "M65535"}) {
    OpenWriteSlot(0, "data.bin", 0, kDirEntry, true, "full.fsy", member);
    ASSERT_EQ(SlotError[0], 0) << member;
    WriteSlotBlock(0, "x", 1);
    CloseSlot(0);
  }
  Bytes pack = ReadHostFile(Path("full.fsy"));
  EXPECT_EQ(pack[3], 0xFF);
  EXPECT_EQ(pack[4], 0xFF);
  EXPECT_EQ(pack.size(), 5u + 65535u * 23u);
  // Entries count from 0, so number 65535 lies at index 65534.
  EXPECT_EQ(std::string(pack.begin() + 5 + 65534 * 23, pack.begin() + 5 + 65534 * 23 + 6), "M65535");
  PackEntry e;
  ASSERT_TRUE(FindPackEntry("full.fsy", "M65535", e));
  EXPECT_EQ(e.DirPos, 5u + 65534u * 23u);

  const Bytes data = ReadHostFile(Path("data.bin"));
  // The refusal has to come before anything is written, so both files are compared with their
  // earlier contents.
  OpenWriteSlot(0, "data.bin", 0, kDirEntry, true, "full.fsy", "M65536");
  EXPECT_EQ(SlotError[0], kErrDirFull);
  EXPECT_EQ(SlotMode[0], 0);
  EXPECT_EQ(ReadHostFile(Path("full.fsy")), pack);
  EXPECT_EQ(ReadHostFile(Path("data.bin")), data);
}

}  // namespace
