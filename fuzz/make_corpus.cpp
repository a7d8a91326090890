// Writes the seed corpus of the stored-file fuzz targets with the file layer's own writer:
//   fuzz_make_corpus <corpus folder>   (fills its stored/, bare/, pack/ and images/ folders)
// The scripts of script/ are written by hand.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "modexkit/fsys.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
Bytes Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Save(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Runs, literal stretches, escape bytes and text: something for every method to pack.
Bytes Sample(uint8_t method) {
  const std::string text = "The quick brown fox jumps over the lazy dog. 0123456789\r\n";
  Bytes b(text.begin(), text.end());
  // Methods 10 to 12 get only these 57 bytes of text, which are all below 0x80.
  if (method >= 10 && method <= 12) return b;
  b.insert(b.end(), 40, 0x41);
  // The low digit goes 0, 7, E, 5 and so on, so no two neighbours are equal and the stretch holds
  // no run.
  for (int i = 0; i < 30; ++i) b.push_back(uint8_t(0xA0 | (i * 7 & 0x0F)));
  for (uint8_t e : {0x00, 0xC2, 0xE4, 0xFF, 0xF0, 0x80}) b.insert(b.end(), 3, e);
  // Longer than the 128 bytes that one run packet of method 9 can hold, so that method needs more
  // than one packet here.
  b.insert(b.end(), 130, 0x00);
  return b;
}

// Flags of 0 give the bare stream, kDirHeader one with its header. The file is loaded only after
// CloseSlot, when its writing is finished.
Bytes Write(uint8_t method, uint8_t flags) {
  const Bytes data = Sample(method);
  fsys::OpenWriteSlot(0, "w.bin", method, flags);
  fsys::WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  fsys::CloseSlot(0);
  return Load("w.bin");
}

// An image file's unencoded bytes (the layout of modexkit/images.h, version 1).
Bytes ImageBody(uint16_t colours, uint16_t blocks, uint16_t shapes, uint16_t rows) {
  // Six bytes here and five words make the 16-byte header; the last word is the reserved bytes 14
  // and 15.
  Bytes b = {'M', 'X', 'K', 'I', 1, 0};
  for (uint16_t v : {colours, blocks, shapes, rows, uint16_t(0)}) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  // The remainder keeps each part within 6 bits: i = 6 gives 66 % 64 = 2.
  for (uint32_t i = 0; i < colours * 3u; ++i) b.push_back(uint8_t(i * 11 % 64));
  // Each 16-pixel row has one value from 0 to 7, and every 17th byte is transparent, which draws a
  // diagonal through the first block.
  for (uint32_t i = 0; i < blocks * 256u; ++i) b.push_back(uint8_t(i % 17 == 0 ? 255 : i / 16 % 8));
  for (uint16_t n = 0; n < shapes; ++n)  // 16x4 shapes, one a paragraph along the first row
    for (uint8_t v : {uint8_t(n), uint8_t(0), uint8_t(16), uint8_t(4), uint8_t(8), uint8_t(2), uint8_t(0)})
      b.push_back(v);
  for (uint32_t i = 0; i < rows * 256u; ++i) b.push_back(uint8_t(i % 5 == 0 ? 255 : i % 7));
  return b;
}

Bytes StoreImage(const Bytes& body, uint8_t method) {
  fsys::OpenWriteSlot(0, "i.mxi", method, fsys::kDirHeader);
  fsys::WriteSlotBlock(0, body.data(), uint32_t(body.size()));
  fsys::CloseSlot(0);
  return Load("i.mxi");
}

void ImageSeeds(const fs::path& out) {
  fs::create_directories(out);
  // Whole files of the one version written so far, in the importer's method and others.
  const Bytes full = ImageBody(16, 3, 2, 4);
  for (uint8_t m : {0, 2, 5, 9, 13, 20, 23, 24})
    Save(out / ("v1-m" + std::to_string(m)), StoreImage(full, m));
  Save(out / "v1-colours-only", StoreImage(ImageBody(256, 0, 0, 0), 9));
  // Blocks without a palette: a count of 0 leaves that part out, and the next one follows the
  // header directly.
  Save(out / "v1-blocks-only", StoreImage(ImageBody(0, 8, 0, 0), 9));
  Save(out / "v1-empty", StoreImage(ImageBody(0, 0, 0, 0), 0));
  // Broken ones: each breaks one promise of the layout.
  struct Broken {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // Offsets are into the unencoded body. A count of 4 blocks asks for 256 bytes more than there
  // are. Offset 16 + 48 + 768 = 832 is the first shape's place in paragraphs: 200 means byte 3200,
  // far outside the 1024 bytes of sheet.
  for (const Broken& b : {Broken{"version-0", 4, 0}, Broken{"version-2", 4, 2}, Broken{"reserved-5", 5, 1},
                          Broken{"reserved-14", 14, 1}, Broken{"reserved-15", 15, 0x80},
                          Broken{"signature", 1, 'Y'}, Broken{"colour-64", 16, 64},
                          Broken{"blocks-count", 8, 4}, Broken{"shape-outside", 16 + 48 + 768, 200}}) {
    // The change is made before storing, so the stored data itself stays whole and only the image
    // layout is wrong.
    Bytes body = full;
    body[b.at] = b.value;
    Save(out / b.name, StoreImage(body, 9));
  }
  // Here the file is changed after storing: one byte too many behind the stored data, then one too
  // few.
  Bytes after = StoreImage(full, 0);
  after.push_back(0);
  Save(out / "byte-after", after);
  Bytes cut = StoreImage(full, 0);
  cut.pop_back();
  Save(out / "cut", cut);
  // This extra byte is stored with the rest, so the stored length agrees with it, but the counts
  // give 1870 and the body has 1871.
  Bytes longer = full;
  longer.push_back(7);
  Save(out / "byte-after-counts", StoreImage(longer, 9));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Made absolute before the working folder changes; a relative path would otherwise lead into the
  // temporary folder, which is removed at the end.
  const fs::path out = fs::absolute(argv[1]);
  std::string tmpl = (fs::temp_directory_path() / "q7-corpus-XXXXXX").string();
  // mkdtemp writes the real name over the X's in tmpl, so tmpl names the new folder from here on.
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::current_path(tmpl);
  platform::ResetRuntime();
  platform::PowerOn();
  fsys::FilesInit();

  for (const char* sub : {"stored", "bare", "pack"}) fs::create_directories(out / sub);
  for (uint8_t m : {0, 1, 2, 5, 8, 9, 10, 11, 12, 13, 16, 20, 21, 22, 23, 24}) {
    const std::string name = "m" + std::to_string(m);
    Save(out / "stored" / name, Write(m, fsys::kDirHeader));
    // The bare target takes its method from the first byte and reads the stream from position 1.
    Bytes bare = {m};
    const Bytes stream = Write(m, 0);
    bare.insert(bare.end(), stream.begin(), stream.end());
    Save(out / "bare" / name, bare);
  }

  // Two members in one data file, the second appended; the first entry names the member read.
  for (const auto& [name, first, second, header] :
       {std::tuple{"p9", 9, 0, true}, std::tuple{"p13", 13, 23, true}, std::tuple{"bare2", 2, 10, false}}) {
    const uint8_t flags = header ? fsys::kDirBoth : fsys::kDirEntry;
    // Both files are appended to, so members of the previous round would otherwise stay in them.
    fs::remove("d.bin");
    fs::remove("p.fsy");
    int k = 0;
    for (int m : {first, second}) {
      const Bytes data = Sample(uint8_t(m));
      fsys::OpenWriteSlot(0, "d.bin", uint8_t(m), flags, true, "p.fsy", k++ == 0 ? "M" : "SECOND");
      fsys::WriteSlotBlock(0, data.data(), uint32_t(data.size()));
      fsys::CloseSlot(0);
    }
    const Bytes pack = Load("p.fsy"), store = Load("d.bin");
    // The directory's length, low byte first, tells where it ends and the data file begins.
    Bytes in = {uint8_t(pack.size()), uint8_t(pack.size() >> 8)};
    in.insert(in.end(), pack.begin(), pack.end());
    in.insert(in.end(), store.begin(), store.end());
    Save(out / "pack" / name, in);
  }
  ImageSeeds(out / "images");
  fsys::ShutdownFiles();
  // Leaves the temporary folder before removing it.
  fs::current_path(out);
  fs::remove_all(tmpl);
  return 0;
}
