// modexkit-import's PNG reading and what follows it: any bytes are either refused with a
// message that names the file, or read into a picture whose pixels agree with its palette,
// whose colours become values that show those colours, and whose image file holds exactly
// those values and colours. No allocation passes what the file's bytes can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "import.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The file layer's method 9 undone: run packets (128 + n - 1, byte), literal ones (n - 1, bytes).
std::vector<uint8_t> Unstore(const std::vector<uint8_t>& file) {
  Check(file.size() >= 16 && file[0] == 'Z' && file[1] == 'F' && file[2] == 'S' && file[3] == 9,
        "a stored-data header");
  const size_t length =
      size_t(file[11]) | size_t(file[12]) << 8 | size_t(file[13]) << 16 | size_t(file[14]) << 24;
  std::vector<uint8_t> out;
  for (size_t i = 16; i < file.size();) {
    const uint8_t p = file[i++];
    if (p >= 128) {
      Check(i < file.size(), "a run packet's byte");
      out.insert(out.end(), size_t(p) - 127, file[i++]);
    } else {
      Check(i + p < file.size(), "a literal packet's bytes");
      out.insert(out.end(), file.begin() + long(i), file.begin() + long(i + p + 1));
      i += size_t(p) + 1;
    }
  }
  Check(out.size() == length, "the stored length is the data's");
  return out;
}

void CheckPicture(const mxi::Picture& p, size_t size) {
  const size_t pixels = size_t(p.width) * size_t(p.height);
  Check(p.width > 0 && p.height > 0, "a picture has pixels");
  Check(pixels <= (size_t(1) << 22), "no picture larger than the limit");
  // At one bit a pixel, the pixels need their bytes in data that inflates at most 1032 to 1.
  Check((pixels + 7) / 8 <= (size + 1) * 1032, "no more pixels than the file can hold");
  Check(p.rgba.size() == pixels * 4, "four bytes a pixel");
  if (!p.indexed) return;
  Check(p.index.size() == pixels, "an index a pixel");
  for (size_t i = 0; i < pixels; ++i) {
    const size_t k = p.index[i];
    Check(k * 3 + 2 < p.plte.size(), "an index within the palette");
    for (int c = 0; c < 3; ++c)
      Check(p.rgba[i * 4 + size_t(c)] == p.plte[k * 3 + size_t(c)], "a pixel is its entry's colour");
    Check(p.rgba[i * 4 + 3] == (k < p.trns.size() ? p.trns[k] : 255), "a pixel has its entry's alpha");
  }
}

void CheckColours(const mxi::Picture& p, const mxi::ColourOptions& o, const mxi::Colours& c) {
  Check(c.values.size() == 1 && c.values[0].size() == p.rgba.size() / 4, "a value a pixel");
  Check(c.palette.size() % 3 == 0 && c.palette.size() / 3 <= size_t(o.colours),
        "no more colours than allowed");
  for (uint8_t v : c.palette) Check(v < 64, "6-bit colours");
  for (size_t i = 0; i < c.values[0].size(); ++i) {
    const uint8_t v = c.values[0][i];
    const uint8_t* px = &p.rgba[i * 4];
    if (px[3] < mxi::kAlphaCut) {
      Check(v == mxi::kTransparent, "a transparent pixel is 255");
      continue;
    }
    Check(size_t(v) * 3 < c.palette.size(), "an opaque pixel's value has a colour");
    if (o.keepIndices) {
      Check(v == p.index[i], "a kept index");
    } else if (!c.reduced) {
      for (int ch = 0; ch < 3; ++ch)
        Check(c.palette[size_t(v) * 3 + size_t(ch)] == mxi::To6(px[ch]), "a pixel shows its colour");
    }
  }
}

// The image file of the blocks (when the picture is a whole number of them) or the shape of
// the picture: its counts, palette, blocks and sheet are the values and colours made.
void CheckImageFile(const mxi::Picture& p, const mxi::Colours& c) {
  mxi::Images im;
  im.palette = c.palette;
  const bool blocks = p.width % 16 == 0 && p.height % 16 == 0;
  try {
    if (blocks) {
      mxi::AddBlocks(im, p.file, p.width, p.height, c.values[0]);
    } else {
      mxi::SheetCursor cursor;
      mxi::AddSprite(im, cursor, p.file, p.width, p.height, c.values[0], 0, 0, -1, -1);
    }
  } catch (const mxi::InputError&) {
    Check(im.blocks.empty() && im.shapes.empty() && im.sheet.empty(),
          "a picture that does not fit adds nothing");
    return;
  }
  const std::vector<uint8_t> bytes = mxi::ImageFileBytes(im);
  Check(Unstore(mxi::StoredFile(bytes)) == bytes, "the stored file holds exactly the image file's bytes");
  const size_t colours = c.palette.size() / 3;
  Check(bytes.size() >= 16 && bytes[6] == (colours & 255) && bytes[7] == colours >> 8, "the colour count");
  Check(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 16 + long(c.palette.size())) == c.palette,
        "the palette");
  const uint8_t* data = bytes.data() + 16 + c.palette.size();
  const size_t w = size_t(p.width);
  if (blocks) {
    const size_t across = w / 16;
    for (size_t i = 0; i < c.values[0].size(); ++i) {
      const size_t x = i % w, y = i / w, b = (y / 16) * across + x / 16;
      Check(data[b * 256 + (y % 16) * 16 + x % 16] == c.values[0][i], "a block holds its pixels' values");
    }
  } else {
    const uint8_t* sheet = data + 7;  // after the one shape record
    Check(data[2] == p.width && data[3] == p.height, "the shape's size");
    for (size_t i = 0; i < c.values[0].size(); ++i)
      Check(sheet[(i / w) * 256 + i % w] == c.values[0][i], "the sheet holds the shape's values");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = size == 0 ? std::tmpfile() : fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  mxi::Picture p;
  try {
    p = mxi::ReadPngStream(f, size, "fuzz.png");
  } catch (const mxi::InputError& e) {
    std::fclose(f);
    Check(std::string(e.what()).rfind("fuzz.png: ", 0) == 0, "a refusal names the file");
    return 0;
  } catch (const std::bad_alloc&) {
    Fail("an allocation that the file's bytes cannot justify");
  }
  std::fclose(f);
  CheckPicture(p, size);
  // The last byte picks the colours allowed, the one before keeping indices.
  mxi::ColourOptions o;
  o.colours = 1 + data[size - 1] % 255;
  o.keepIndices = size > 1 && p.indexed && data[size - 2] % 2 == 1;
  try {
    const mxi::Colours c = mxi::MakeColours({p}, o);
    CheckColours(p, o, c);
    CheckImageFile(p, c);
  } catch (const mxi::InputError& e) {
    Check(o.keepIndices, "only kept indices can fail to fit");
    Check(std::string(e.what()).rfind("fuzz.png: ", 0) == 0, "a refusal names the file");
  }
  return 0;
}
