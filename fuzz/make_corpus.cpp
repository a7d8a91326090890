// Writes the seed corpus of the stored-file fuzz targets with the file layer's own writer:
//   fuzz_make_corpus <corpus folder>   (fills its stored/, bare/ and pack/ folders)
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

// A file that cannot be opened gives an empty vector, the same as an empty file.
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
  if (method >= 10 && method <= 12) return b;
  b.insert(b.end(), 40, 0x41);
  // Neighbouring bytes differ, so this stretch holds no runs: i = 0, 1, 2, 3 gives A0h, A7h, AEh,
  // A5h.
  for (int i = 0; i < 30; ++i) b.push_back(uint8_t(0xA0 | (i * 7 & 0x0F)));
  for (uint8_t e : {0x00, 0xC2, 0xE4, 0xFF, 0xF0, 0x80}) b.insert(b.end(), 3, e);
  b.insert(b.end(), 130, 0x00);
  return b;
}

// The slot must be closed before the file is loaded: encoded bytes may still wait in its buffer,
// and a header holds the length FFFFFFFFh until the close patches it.
Bytes Write(uint8_t method, uint8_t flags) {
  const Bytes data = Sample(method);
  fsys::OpenWriteSlot(0, "w.bin", method, flags);
  fsys::WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  fsys::CloseSlot(0);
  return Load("w.bin");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Made absolute before the working folder changes, or a relative argument would later point into
  // the temporary folder.
  const fs::path out = fs::absolute(argv[1]);
  std::string tmpl = (fs::temp_directory_path() / "q7-corpus-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then names the new folder.
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  fs::current_path(tmpl);
  platform::ResetRuntime();
  platform::PowerOn();
  fsys::FilesInit();

  for (const char* sub : {"stored", "bare", "pack"}) fs::create_directories(out / sub);
  for (uint8_t m : {0, 1, 2, 5, 8, 9, 10, 11, 12, 13, 16, 20, 21, 22, 23, 24}) {
    const std::string name = "m" + std::to_string(m);
    Save(out / "stored" / name, Write(m, fsys::kDirHeader));
    // The bare target takes its method from the first byte and reads the stream from position 1,
    // so the method goes in front of data written without header or entry.
    Bytes bare = {m};
    const Bytes stream = Write(m, 0);
    bare.insert(bare.end(), stream.begin(), stream.end());
    Save(out / "bare" / name, bare);
  }

  // Two members in one data file, the second appended; the first entry names the member read.
  for (const auto& [name, first, second, header] : {std::tuple{"p9", 9, 0, true}, std::tuple{"p13", 13, 23, true},
                                                     std::tuple{"bare2", 2, 10, false}}) {
    const uint8_t flags = header ? fsys::kDirBoth : fsys::kDirEntry;
    // Both files are opened for appending below, so leftovers of the previous round would shift
    // the start positions and add entries.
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
    // The pack's length goes first, low byte first, to mark where the pack ends and the data file
    // begins; 300 bytes would give 2Ch 01h.
    Bytes in = {uint8_t(pack.size()), uint8_t(pack.size() >> 8)};
    in.insert(in.end(), pack.begin(), pack.end());
    in.insert(in.end(), store.begin(), store.end());
    Save(out / "pack" / name, in);
  }
  fsys::ShutdownFiles();
  // Leaves the temporary folder before it is deleted.
  fs::current_path(out);
  fs::remove_all(tmpl);
  return 0;
}
