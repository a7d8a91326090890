/*
 * Turns PNG pictures into 6-bit palette data, packs the pixels into 16x16 blocks or into shapes on
 * a 256-byte-wide sheet, and writes the result as an image file or as C++ text. A reader call
 * yields one Picture with its pixels as RGBA; MakeColours takes the whole list at once, so the
 * pictures share one palette, and returns a vector of values for each. Those vectors go to
 * AddBlocks and AddSprite, which append to a shared Images that the output functions then read
 * without changing. The caller has to fill the Images palette and map fields itself before output.
 * Failures leave as exceptions: InputError for unusable input, std::bad_alloc for memory, with
 * libpng's longjmp turned into one of the two inside Read.
 */
#include "import.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace mxi {

namespace {

// Pictures past this many pixels are refused before their memory is taken: the kit's layouts
// hold far less (256 blocks, a 64 KB sheet), and 4M pixels still get the layouts' own words.
constexpr uint64_t kMaxPixels = 1u << 22;

// Deflate gives at most 1032 bytes for one it reads: a file's pixel data can be no larger.
constexpr uint64_t kMaxInflation = 1032;

// Holds what one read needs and releases it in the destructor, so Read can throw at any point
// without cleaning up. `ownsFile` separates the two entry points: ReadPng opens the stream and has
// it closed here, while ReadPngStream borrows the caller's and leaves it open.
struct PngReader {
  std::string file;
  std::FILE* fp = nullptr;
  bool ownsFile = false;
  uint64_t fileSize = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
  std::vector<png_bytep> rows;  // here, not in ReadRows: a longjmp out of it destroys nothing
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (fp && ownsFile) std::fclose(fp);
  }
};

// libpng requires that an error handler does not return, hence the jump back to the setjmp in
// ReadRows. The text goes into a fixed array in the reader, cut at 255 characters, so nothing is
// allocated on the way and it is still there after the jump.
void OnPngError(png_structp png, png_const_charp text) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", text);
  png_longjmp(png, 1);
}
// A warning is dropped without trace: the picture is still read and accepted.
void OnPngWarning(png_structp, png_const_charp) {}

// The rows of the picture, read between setjmp and the end: nothing here owns memory that a
// longjmp would skip, the rows live in the caller's picture and their pointers in the reader.
bool ReadRows(PngReader& r, Picture& pic, int& depth, int& type) {
  // A libpng error in any call below lands here a second time with a nonzero value, so this must
  // stay ahead of them. The caller finds the reason in r.message.
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, r.fp);
  // Read has already taken the 8 signature bytes from the stream; without this libpng would look
  // for them again and reject the file.
  png_set_sig_bytes(r.png, 8);
  png_read_info(r.png, r.info);
  depth = png_get_bit_depth(r.png, r.info);
  type = png_get_color_type(r.png, r.info);
  // True does not yet mean that pixels were read: for 16-bit channels, and for too many pixels
  // below, the function stops early and Read repeats the test to throw the fitting error.
  if (depth == 16) return true;
  // The casts to int cannot overflow, because Read limits each side to 1u << 20 before the header
  // is parsed.
  pic.width = int(png_get_image_width(r.png, r.info));
  pic.height = int(png_get_image_height(r.png, r.info));
  if (uint64_t(pic.width) * uint64_t(pic.height) > kMaxPixels) return true;
  // Even a row of one bit a pixel needs its bytes in the inflated data.
  const uint64_t bits = uint64_t(depth) * png_get_channels(r.png, r.info);
  // Refuses a false size before the pixel buffer is taken. Example: 1000x1000 at one bit a pixel
  // needs 125 * 1000 = 125000 bytes, but a 100-byte file can give at most 101 * 1032 = 104232.
  if ((uint64_t(pic.width) * bits + 7) / 8 * uint64_t(pic.height) > (r.fileSize + 1) * kMaxInflation) {
    std::snprintf(r.message, sizeof r.message, "%dx%d pixels in a file of %llu bytes, more than it can hold",
                  pic.width, pic.height, static_cast<unsigned long long>(r.fileSize));
    return false;
  }
  pic.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (pic.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(r.png, r.info, &entries, &count) & PNG_INFO_PLTE)
      for (int i = 0; i < count; ++i)
        pic.plte.insert(pic.plte.end(), {entries[i].red, entries[i].green, entries[i].blue});
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(r.png, r.info, &alpha, &alphas, nullptr) & PNG_INFO_tRNS)
      pic.trns.assign(alpha, alpha + alphas);
    // Indices of 1, 2 or 4 bits are spread to one byte each, without scaling, so they still point
    // into the palette.
    png_set_packing(r.png);
  } else {
    // The transforms from here to the filler bring every non-indexed type to four bytes a pixel: a
    // transparent colour becomes an alpha channel, grey becomes three equal channels, and pictures
    // still without alpha get 255.
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
      png_set_gray_to_rgb(r.png);
    }
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  }
  // Both calls must follow the transforms and precede the row size query: the update makes
  // png_get_rowbytes report the transformed row instead of the one in the file.
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const size_t rowBytes = png_get_rowbytes(r.png, r.info);
  const size_t want = size_t(pic.width) * (pic.indexed ? 1 : 4);
  // The row pointers below are spaced `want` bytes apart, so a longer row would run into the next
  // one and, at the last row, past the buffer.
  if (rowBytes != want) {
    std::snprintf(r.message, sizeof r.message, "unexpected row layout");
    return false;
  }
  std::vector<uint8_t>& out = pic.indexed ? pic.index : pic.rgba;
  out.resize(want * size_t(pic.height));
  r.rows.assign(size_t(pic.height), nullptr);
  // libpng writes straight into the picture through these pointers, so `out` must not be resized
  // again before png_read_image is done.
  for (int y = 0; y < pic.height; ++y) r.rows[size_t(y)] = out.data() + size_t(y) * want;
  png_read_image(r.png, r.rows.data());
  // Reads on to the end of the file, so damage after the pixel data also fails the read.
  png_read_end(r.png, nullptr);
  return true;
}

// Wording for the error when an opened path is no regular file; a regular file's mode would fall
// through to the last line.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

// Expects r.fp at the first byte of the PNG and r.fileSize set, since the size bounds both chunk
// memory and the plausible pixel count. The Picture returned has rgba filled for both kinds, so
// later steps can test alpha without asking whether it was indexed.
Picture Read(PngReader& r, const std::string& file) {
  uint8_t sig[8] = {};
  if (std::fread(sig, 1, 8, r.fp) != 8 || png_sig_cmp(sig, 0, 8) != 0)
    throw InputError(file + ": not a PNG file");
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) throw std::bad_alloc();
  png_set_user_limits(r.png, 1u << 20, 1u << 20);
  // No chunk is larger than the file; only the chunks a picture needs are read at all (the
  // others are skipped unread, however long they claim to be), and none is kept.
  png_set_chunk_malloc_max(r.png, png_alloc_size_t(std::max<uint64_t>(r.fileSize, 1)));
  png_set_chunk_cache_max(r.png, 16);
  // The count of -1 widens the rule to the optional chunks libpng knows, such as text and gamma,
  // while the palette and its transparency still come through.
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  Picture pic;
  pic.file = file;
  int depth = 0, type = 0;
  if (!ReadRows(r, pic, depth, type)) {
    // libpng's words for a failed allocation of its own.
    if (std::strstr(r.message, "memory") != nullptr) throw std::bad_alloc();
    throw InputError(file + ": a broken PNG: " + r.message);
  }
  if (depth == 16)
    throw InputError(
        file + ": 16 bits a channel are not supported; save it with 8 bits a channel or as an indexed PNG");
  if (uint64_t(pic.width) * uint64_t(pic.height) > kMaxPixels)
    throw InputError(file + ": " + std::to_string(pic.width) + "x" + std::to_string(pic.height) +
                     " is too large a picture");
  // Indexed pixels get their RGBA from the palette here. An index past the palette's end has no
  // colour and is an error, reported by position: in a picture 320 wide, i = 325 is pixel (5, 1).
  if (pic.indexed) {
    const size_t entries = pic.plte.size() / 3;
    pic.rgba.resize(pic.index.size() * 4);
    for (size_t i = 0; i < pic.index.size(); ++i) {
      const uint8_t k = pic.index[i];
      if (k >= entries)
        throw InputError(file + ": pixel (" + std::to_string(i % size_t(pic.width)) + ", " +
                         std::to_string(i / size_t(pic.width)) + ") uses palette entry " + std::to_string(k) +
                         " of a palette of " + std::to_string(entries));
      std::memcpy(&pic.rgba[i * 4], &pic.plte[size_t(k) * 3], 3);
      // The transparency list may be shorter than the palette; entries past its end are opaque.
      // With 3 alphas, entry 5 gets 255.
      pic.rgba[i * 4 + 3] = k < pic.trns.size() ? pic.trns[k] : 255;
    }
  }
  return pic;
}

}  // namespace

Picture ReadPng(const std::string& file) {
  PngReader r;
  r.file = file;
  // Without waiting: a FIFO nobody writes must not hold the tool, and only files are read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw InputError(file + ": cannot be read: " + std::strerror(errno));
  struct stat st {};
  // The test is made on the open descriptor, not on the path, so it holds for the very file that
  // is read afterwards.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string kind = KindOf(st.st_mode);
    ::close(fd);
    throw InputError(file + ": " + kind + ", not a PNG file");
  }
  // Once fdopen succeeds the descriptor belongs to r.fp, and closing the stream closes it; before
  // that each failing path has to close it by hand.
  r.fp = ::fdopen(fd, "rb");
  if (!r.fp) {
    ::close(fd);
    throw std::bad_alloc();
  }
  r.ownsFile = true;
  r.fileSize = uint64_t(st.st_size);
  return Read(r, file);
}

Picture ReadPngStream(std::FILE* fp, uint64_t size, const std::string& name) {
  PngReader r;
  r.file = name;
  r.fp = fp;
  r.fileSize = size;
  return Read(r, name);
}

// ---- Colours ------------------------------------------------------------------------------

namespace {

using Key = uint32_t;  // 6-bit red, green, blue as 18 bits

// Colours are compared after rounding to 6 bits, so 8-bit colours that look the same to the DAC
// share a key. Example: (255, 0, 128) becomes 63, 0, 32 and the key 63 << 12 | 32 = 258080.
// Channel undoes the packing, with c = 0 for red.
Key KeyOf(const uint8_t* rgb) { return Key(To6(rgb[0])) << 12 | Key(To6(rgb[1])) << 6 | To6(rgb[2]); }
int Channel(Key k, int c) { return int(k >> (12 - 6 * c)) & 63; }

// One distinct 6-bit colour and the number of opaque pixels, over all pictures, that have it.
struct Counted {
  Key key;
  uint64_t count;
};

// Median cut over the 6-bit colours: the box whose widest channel spans most is split at the
// pixel-weighted median along that channel, until `boxes` boxes or no box can split. Ties go to
// the box made first; colours inside a box are ordered by the channel, then by key, so the
// result depends on the colours and counts alone.
std::vector<std::vector<Counted>> MedianCut(std::vector<Counted> colours, int boxes) {
  std::vector<std::vector<Counted>> out;
  out.push_back(std::move(colours));
  // Returns the widest spread of a box and stores its channel. The strict comparison lets red win
  // a tie over green, and green over blue.
  auto span = [](const std::vector<Counted>& box, int& channel) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 63, hi = 0;
      for (const Counted& e : box) {
        lo = std::min(lo, Channel(e.key, c));
        hi = std::max(hi, Channel(e.key, c));
      }
      if (hi - lo > best) {
        best = hi - lo;
        channel = c;
      }
    }
    return best;
  };
  while (int(out.size()) < boxes) {
    int pick = -1, pickSpan = 0, pickChannel = 0;
    for (size_t b = 0; b < out.size(); ++b) {
      int channel = 0;
      // A box with one colour counts as span 0 and is never picked, which ends the loop below once
      // no box can be divided.
      const int s = out[b].size() > 1 ? span(out[b], channel) : 0;
      if (s > pickSpan) {
        pick = int(b);
        pickSpan = s;
        pickChannel = channel;
      }
    }
    if (pick < 0) break;
    std::vector<Counted>& box = out[size_t(pick)];
    // Sorting by the channel makes equal channel values neighbours, which the cut search relies
    // on; the key settles ties, so the order is the same on every run.
    std::sort(box.begin(), box.end(), [&](const Counted& a, const Counted& b) {
      const int ca = Channel(a.key, pickChannel), cb = Channel(b.key, pickChannel);
      return ca != cb ? ca < cb : a.key < b.key;
    });
    uint64_t total = 0;
    for (const Counted& e : box) total += e.count;
    // The first colour at which half the pixels are passed, kept off both ends.
    size_t cut = 1;
    // `cut` is the index of the first colour of the upper half. With counts 1, 1, 1, 5 the total
    // is 8: it moves to 3, where 3 pixels are seen, and stops to leave one colour above. With 5,
    // 1, 1, 1 it stays at 1.
    uint64_t seen = box[0].count;
    while (cut < box.size() - 1 && seen * 2 < total) seen += box[cut++].count;
    // A cut between two colours of the same channel value splits nothing along it: move to the next change.
    while (cut < box.size() - 1 &&
           Channel(box[cut].key, pickChannel) == Channel(box[cut - 1].key, pickChannel))
      ++cut;
    // The forward search reached the last colour without a change of value, so the search restarts
    // from the front. It must find one, because a box is picked only when its span is above 0.
    if (Channel(box[cut].key, pickChannel) == Channel(box[cut - 1].key, pickChannel)) {
      cut = 1;
      while (Channel(box[cut].key, pickChannel) == Channel(box[cut - 1].key, pickChannel)) ++cut;
    }
    // The upper half is copied out before the box is shortened, and push_back comes last because
    // it may move the boxes in memory and leave the `box` reference dangling.
    std::vector<Counted> upper(box.begin() + long(cut), box.end());
    box.resize(cut);
    out.push_back(std::move(upper));
  }
  return out;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Passes the palette indices through as values, so the list must not be empty and the pictures
// must agree in palette and transparency. The background and exact options have no effect on this
// path.
Colours KeptIndices(const std::vector<Picture>& pictures, const ColourOptions& o) {
  Colours c;
  const Picture& first = pictures.front();
  for (const Picture& p : pictures) {
    if (!p.indexed)
      throw InputError(p.file + ": not an indexed PNG, and --keep-indices keeps palette indices");
    if (p.plte != first.plte || p.trns != first.trns)
      throw InputError(p.file + ": its palette differs from that of " + first.file +
                       " (--keep-indices needs one palette)");
  }
  for (const Picture& p : pictures) {
    std::vector<uint8_t> v(p.index.size());
    for (size_t i = 0; i < v.size(); ++i) {
      const uint8_t k = p.index[i];
      // Transparency is tested first, so a see-through entry may be a kept value or lie past the
      // allowed range without an error; its pixels become 255 whatever their index was.
      if (p.rgba[i * 4 + 3] < kAlphaCut) {
        v[i] = kTransparent;
      } else if (k < o.colours && o.kept[k]) {
        throw InputError(p.file + ": pixel (" + std::to_string(i % size_t(p.width)) + ", " +
                         std::to_string(i / size_t(p.width)) + ") is opaque palette entry " + std::to_string(k) +
                         ", a colour kept by --keep-colours");
      } else if (k >= o.colours) {
        throw InputError(
            p.file + ": pixel (" + std::to_string(i % size_t(p.width)) + ", " +
            std::to_string(i / size_t(p.width)) + ") is opaque palette entry " + std::to_string(k) +
            (k == kTransparent ? ", the engine's transparent value"
                               : ", beyond the " + Plural(o.colours, "colour", "colours") + " allowed"));
      } else {
        v[i] = k;
      }
    }
    c.values.push_back(std::move(v));
  }
  // Entries beyond the allowed colours are cut off, since no opaque pixel can use them after the
  // checks above. Kept entries are written as 0, and `distinct` here counts the palette entries,
  // used or not.
  const size_t entries = std::min<size_t>(first.plte.size() / 3, size_t(o.colours));
  for (size_t i = 0; i < entries * 3; ++i) c.palette.push_back(o.kept[i / 3] ? 0 : To6(first.plte[i]));
  c.distinct = int(entries);
  return c;
}

}  // namespace

// Works in two passes: the first counts the opaque colours of every picture, then values are
// assigned, and the second translates the pixels. Values cannot be given earlier, because a later
// picture may push the count past the room.
Colours MakeColours(const std::vector<Picture>& pictures, const ColourOptions& o) {
  if (o.keepIndices) return KeptIndices(pictures, o);
  Colours c;
  // Colour 0 is the background unless the program keeps it; the others get the free values.
  const bool hasBackground = !o.kept[0];
  const Key background = KeyOf(o.background);
  // The values open to picture colours, in rising order; 0 is never among them. With 4 colours and
  // value 2 kept, this is {1, 3} and the room is 2.
  std::vector<uint8_t> free;
  for (int v = 1; v < o.colours; ++v)
    if (!o.kept[size_t(v)]) free.push_back(uint8_t(v));
  // Room for colours besides the background; it is 0 when every value from 1 up is kept.
  const int room = int(free.size());
  // Opaque colours in the order they first appear, with their pixel counts.
  std::map<Key, size_t> slot;
  std::vector<Counted> order;
  for (const Picture& p : pictures) {
    const size_t before = order.size();
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
      if (p.rgba[i + 3] < kAlphaCut) continue;
      const Key k = KeyOf(&p.rgba[i]);
      // The match is made on 6-bit keys: with a black background, components of 0, 1 and 2 all
      // round to 0 and so belong to it, while 3 rounds to 1 and does not.
      if (hasBackground && k == background) continue;
      // `slot` maps a key to its place in `order`. The size is passed before the push, so it is
      // the index a new colour is about to get; for a known colour emplace changes nothing and
      // returns the old place.
      auto [it, added] = slot.emplace(k, order.size());
      if (added) order.push_back({k, 0});
      ++order[it->second].count;
    }
    // Tested after a whole picture has been counted, so the number in the message includes all of
    // its colours and those of the pictures before it.
    if (o.exact && int(order.size()) > room && int(before) <= room)
      throw InputError(p.file + ": with it the pictures have " + std::to_string(order.size()) + " colours" +
                       (hasBackground ? " besides the background" : "") + ", more than the " +
                       std::to_string(room) + " that fit" + (o.kept.any() ? " beside the kept ones" : "") +
                       ", and --exact forbids reducing them");
    // Without this stop the reduction below would send these pixels to value 0, which the program
    // keeps for itself.
    if (!hasBackground && room == 0 && !order.empty())
      throw InputError(p.file + ": it has opaque pixels, and --keep-colours leaves no value below " +
                       std::to_string(o.colours) + " for them (colour 0 is kept too, so none can be the background)");
  }
  c.distinct = int(order.size());

  // Entries by value; the kept ones and those past the last value used stay 0 until trimmed.
  std::vector<uint8_t> palette(256 * 3, 0);
  // Tracks the highest value given, not how many: with free values {1, 3} and two colours it ends
  // at 4, so the palette has 12 bytes and entry 2 stays 0.
  size_t used = 0;  // values 0..used-1 make up the palette
  if (hasBackground) {
    for (int ch = 0; ch < 3; ++ch) palette[size_t(ch)] = To6(o.background[ch]);
    used = 1;
  }
  // Takes the n-th free value for a colour that is already 6-bit, so unlike the background it is
  // not converted again. `n` must be below `room`.
  auto give = [&](size_t n, const uint8_t rgb[3]) {
    const uint8_t v = free[n];
    for (int ch = 0; ch < 3; ++ch) palette[size_t(v) * 3 + size_t(ch)] = rgb[ch];
    used = std::max(used, size_t(v) + 1);
    return v;
  };
  std::map<Key, uint8_t> value;
  // When everything fits, each colour keeps its exact 6-bit value and gets its number in order of
  // first appearance, so reordering the pictures can renumber the palette.
  if (int(order.size()) <= room) {
    for (size_t i = 0; i < order.size(); ++i) {
      const uint8_t rgb[3] = {uint8_t(Channel(order[i].key, 0)), uint8_t(Channel(order[i].key, 1)),
                              uint8_t(Channel(order[i].key, 2))};
      value[order[i].key] = give(i, rgb);
    }
  } else {
    c.reduced = true;
    // With no room beside the background every opaque colour becomes the background.
    const auto boxes = room > 0 ? MedianCut(order, room) : std::vector<std::vector<Counted>>{};
    // A default for each colour, overwritten below for those in a box; it remains only when there
    // is no room, and value.at in the last pass then still finds every key.
    for (const Counted& e : order) value[e.key] = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      uint64_t total = 0, sum[3] = {};
      for (const Counted& e : boxes[b]) {
        total += e.count;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += e.count * uint64_t(Channel(e.key, ch));
      }
      uint8_t rgb[3];
      // The box's colour is the mean weighted by pixels, rounded to nearest. Channel values 10 on
      // 3 pixels and 20 on 1 give (50 + 2) / 4 = 13. The total is never 0, as each counted colour
      // has at least one pixel.
      for (int ch = 0; ch < 3; ++ch) rgb[ch] = uint8_t((sum[ch] + total / 2) / total);
      const uint8_t v = give(b, rgb);
      for (const Counted& e : boxes[b]) value[e.key] = v;
    }
  }
  palette.resize(used * 3);
  c.palette = std::move(palette);

  for (const Picture& p : pictures) {
    std::vector<uint8_t> v(size_t(p.width) * size_t(p.height));
    for (size_t i = 0; i < v.size(); ++i) {
      const uint8_t* px = &p.rgba[i * 4];
      if (px[3] < kAlphaCut) {
        v[i] = kTransparent;
      } else {
        const Key k = KeyOf(px);
        // The first pass skipped the background, so its key is missing from `value` and must be
        // tested before the lookup; every other opaque key was recorded there.
        v[i] = hasBackground && k == background ? 0 : value.at(k);
      }
    }
    c.values.push_back(std::move(v));
  }
  return c;
}

// ---- Layouts ------------------------------------------------------------------------------

void AddBlocks(Images& out, const std::string& file, int width, int height,
               const std::vector<uint8_t>& values) {
  // `values` must hold width * height entries. All checks come before the first push, so a refused
  // picture leaves `out` as it was.
  if (width % 16 != 0 || height % 16 != 0)
    throw InputError(file + ": " + std::to_string(width) + "x" + std::to_string(height) +
                     " is not a whole number of 16x16 blocks");
  const int first = int(out.blocks.size() / 256);
  // A 320x32 picture gives 20 * 2 = 40 blocks; added to an empty set they become blocks 0..39.
  const int count = (width / 16) * (height / 16);
  if (first + count > kMaxBlocks)
    throw InputError(file + ": its " + Plural(count, "block", "blocks") + " would end at block " +
                     std::to_string(first + count - 1) + ", past the last of the kit's 256 (0..255)");
  // Regroups the picture's rows so that each block's 256 bytes lie together. In a picture 64 wide,
  // pixel (4, 3) of the block at column 2, row 1 comes from 19 * 64 + 36 = 1252.
  for (int by = 0; by < height / 16; ++by)
    for (int bx = 0; bx < width / 16; ++bx)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          out.blocks.push_back(values[size_t(by * 16 + y) * size_t(width) + size_t(bx * 16 + x)]);
  out.notes.push_back("blocks " + std::to_string(first) + ".." + std::to_string(first + count - 1) + ": " +
                      file);
}

// Places frames from left to right on shelves, rows of the sheet as high as their tallest frame.
// The cursor carries the open shelf between calls, so one cursor must stay with one Images. A
// frame size of 0 or less means the whole picture, and a negative hot spot means the middle of the
// frame.
void AddSprite(Images& out, SheetCursor& cur, const std::string& file, int width, int height,
               const std::vector<uint8_t>& values, int frameW, int frameH, int hotX, int hotY) {
  if (frameW <= 0) frameW = width;
  if (frameH <= 0) frameH = height;
  if (frameW > kMaxShapeSide || frameH > kMaxShapeSide)
    throw InputError(file + ": a shape of " + std::to_string(frameW) + "x" + std::to_string(frameH) +
                     ", more than the 255x255 a shape can have (cut it into frames with --frame)");
  if (width % frameW != 0 || height % frameH != 0)
    throw InputError(file + ": " + std::to_string(width) + "x" + std::to_string(height) +
                     " is not a whole number of " + std::to_string(frameW) + "x" + std::to_string(frameH) +
                     " frames");
  if (hotX < 0) hotX = frameW / 2;
  if (hotY < 0) hotY = frameH / 2;
  const int first = int(out.shapes.size());
  // Rounds the width up to a multiple of 16: 17 takes 32 columns, 16 takes 16, and 255 takes the
  // full 256. The cursor thus stays on multiples of 16 and start / 16 below loses nothing.
  const int columns = (frameW + 15) / 16 * 16;  // images start on paragraphs
  for (int fy = 0; fy < height / frameH; ++fy) {
    for (int fx = 0; fx < width / frameW; ++fx) {
      // A full shelf is closed and the next begins below its tallest frame; a frame that ends
      // exactly at column 256 still fits.
      if (cur.x + columns > 256) {
        cur.shelfTop += cur.shelfHeight;
        cur.x = cur.shelfHeight = 0;
      }
      // The open shelf may still grow, because nothing has been placed under it yet.
      cur.shelfHeight = std::max(cur.shelfHeight, frameH);
      const int rows = cur.shelfTop + cur.shelfHeight;
      // Checked before this frame is written, but frames of the same picture placed earlier remain
      // in `out`.
      if (rows > kSheetRows)
        throw InputError(file + ": frame " + std::to_string(fy * (width / frameW) + fx) +
                         " would need sheet rows up to " + std::to_string(rows) +
                         ", more than the sheet's 256 (64 KB of 256-byte rows)");
      // New rows start as transparent, so the padding to 16 columns and the space under shorter
      // frames hold the value that is never drawn.
      if (out.sheet.size() < size_t(rows) * 256) out.sheet.resize(size_t(rows) * 256, kTransparent);
      const int start = cur.shelfTop * 256 + cur.x;
      for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < frameW; ++x)
          out.sheet[size_t(start + y * 256 + x)] =
              values[size_t(fy * frameH + y) * size_t(width) + size_t(fx * frameW + x)];
      // The image field counts 16-byte units: shelf top 40 and column 48 give start 10288, stored
      // as 643.
      out.shapes.push_back(
          Shape{uint16_t(start / 16), uint8_t(frameW), uint8_t(frameH), uint8_t(hotX), uint8_t(hotY), 0});
      cur.x += columns;
    }
  }
  const int last = int(out.shapes.size()) - 1;
  out.notes.push_back("shapes " + std::to_string(first) + ".." + std::to_string(last) + ": " + file + ", " +
                      std::to_string(frameW) + "x" + std::to_string(frameH) + ", hot spot " +
                      std::to_string(hotX) + "," + std::to_string(hotY));
}

// ---- Outputs ------------------------------------------------------------------------------

namespace {

// Low byte first, 16 bits: 300 becomes 44, 1. Anything above 65535 would lose its upper bits.
void PutWord(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Seven bytes a shape, written field by field so that struct padding cannot get in. The image file
// and the C++ source both use it, which keeps their records the same.
std::vector<uint8_t> ShapeBytes(const std::vector<Shape>& shapes) {
  std::vector<uint8_t> b;
  for (const Shape& s : shapes) {
    PutWord(b, s.image);
    b.insert(b.end(), {s.width, s.height, s.hotX, s.hotY, s.flags});
  }
  return b;
}

// Version 2's map part: planes, reserved 0, each plane's width, height and scroll factor, the
// maps, then a flag byte a block.
void AppendMapPart(std::vector<uint8_t>& b, const Images& im) {
  b.push_back(uint8_t(im.planes));
  b.push_back(0);
  // The planes share one size, which is written again for each. `factors` must have at least
  // `planes` entries.
  for (int k = 0; k < im.planes; ++k) {
    PutWord(b, im.mapWidth);
    PutWord(b, im.mapHeight);
    b.insert(b.end(), im.factors[size_t(k)].begin(), im.factors[size_t(k)].end());
  }
  b.insert(b.end(), im.maps.begin(), im.maps.end());
  std::vector<uint8_t> flags = im.flags;
  // A short or empty flag list is filled with 0 and a long one cut, because the part must hold
  // exactly one byte for each block. The copy leaves the caller's Images alone.
  flags.resize(im.blocks.size() / 256, 0);
  b.insert(b.end(), flags.begin(), flags.end());
}

}  // namespace

std::vector<uint8_t> ImageFileBytes(const Images& im) {
  // A file without a map stays version 1, as kits before maps read it.
  std::vector<uint8_t> b = {'M', 'X', 'K', 'I', uint8_t(im.planes ? 2 : 1), 0};
  // The words are counts of entries, not byte lengths, and complete a 16-byte header; a reader
  // needs them to find where each part ends. The parts must follow in the same order: palette,
  // blocks, shapes, sheet.
  PutWord(b, uint32_t(im.palette.size() / 3));
  PutWord(b, uint32_t(im.blocks.size() / 256));
  PutWord(b, uint32_t(im.shapes.size()));
  PutWord(b, uint32_t(im.sheet.size() / 256));
  PutWord(b, 0);
  const std::vector<uint8_t> shapes = ShapeBytes(im.shapes);
  for (const auto* part : {&im.palette, &im.blocks, &shapes, &im.sheet})
    b.insert(b.end(), part->begin(), part->end());
  if (im.planes) AppendMapPart(b, im);
  return b;
}

// Method 9 of the file layer: a run packet (128 + n - 1, byte) for n = 3..128 equal bytes, a
// literal packet (n - 1, n bytes) for up to 128 others.
std::vector<uint8_t> StoredFile(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {'Z', 'F', 'S', 9, 16, 0, 0, 0, 0, 0, 0};
  // The unencoded length in four bytes, low byte first: 70000 becomes 112, 17, 1, 0. With the zero
  // after it the header is 16 bytes long.
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(data.size() >> (8 * k)));
  out.push_back(0);
  // Length of the run of equal bytes at `at`, at least 1 and capped at 128 so that 127 + r still
  // fits a byte.
  auto run = [&](size_t at) {
    size_t n = 1;
    while (at + n < data.size() && n < 128 && data[at + n] == data[at]) ++n;
    return n;
  };
  // Example: 5, 5, 5, 5, 7, 8 becomes the run packet 131, 5 and the literal packet 1, 7, 8.
  for (size_t i = 0; i < data.size();) {
    const size_t r = run(i);
    if (r >= 3) {
      out.push_back(uint8_t(127 + r));
      out.push_back(data[i]);
      i += r;
      continue;
    }
    // Pairs stay inside the literal, since a run packet for two bytes saves nothing. The first
    // byte is known to start no run of 3, so n ends at 1 or more and n - 1 cannot wrap.
    size_t n = 0;
    while (i + n < data.size() && n < 128 && run(i + n) < 3) ++n;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    i += n;
  }
  return out;
}

namespace {

// Writes one array definition in decimal; `perLine` must not be 0, as it is a divisor.
void Array(std::string& s, const std::string& name, const std::vector<uint8_t>& bytes, size_t perLine) {
  s += "const uint8_t " + name + "[] = {";
  if (bytes.empty()) s += "0";  // an array may not be empty; the count says 0
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % perLine == 0) s += "\n   ";
    s += " " + std::to_string(bytes[i]) + ",";
  }
  s += "\n};\n";
}

// A note as a line comment that stays one: line breaks, a backslash that would splice the next
// line in, controls and every byte past ASCII (direction marks among them) as \xNN.
std::string CommentText(const std::string& text) {
  std::string out;
  // Unsigned, so that a byte past ASCII prints as two hex digits and is not sign-extended: a UTF-8
  // é comes out as \xC3\xA9.
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

// The prefix goes into the identifiers unchanged, so it must be valid at the start of a C++ name.
// Counts are full constants here, while the arrays are declared extern and need the definitions
// from CppSource with the same prefix.
std::string CppHeader(const Images& im, const std::string& n) {
  std::string s = "// Made by modexkit-import: run it again rather than editing.\n";
  for (const std::string& note : im.notes) s += "// " + CommentText(note) + "\n";
  s += "#pragma once\n#include <cstdint>\n\n#include \"modexkit/images.h\"\n\n";
  s += "inline constexpr uint16_t " + n + "_colours = " + std::to_string(im.palette.size() / 3) + ";\n";
  s += "inline constexpr uint16_t " + n + "_block_count = " + std::to_string(im.blocks.size() / 256) + ";\n";
  s += "inline constexpr uint16_t " + n + "_shape_count = " + std::to_string(im.shapes.size()) + ";\n";
  s += "inline constexpr uint16_t " + n + "_sheet_rows = " + std::to_string(im.sheet.size() / 256) + ";\n";
  s += "extern const uint8_t " + n + "_palette[];  // 6-bit red, green, blue\n";
  s += "extern const uint8_t " + n + "_blocks[];   // 256 bytes a block, row by row\n";
  s += "extern const uint8_t " + n + "_shapes[];   // 7-byte shape records\n";
  s += "extern const uint8_t " + n + "_sheet[];    // 256-byte rows\n";
  // CppSource defines the map arrays under the same condition; the two must stay in step or the
  // declarations have no definitions.
  if (im.planes) {
    s += "inline constexpr uint8_t " + n + "_map_planes = " + std::to_string(im.planes) + ";\n";
    s += "inline constexpr uint16_t " + n + "_map_width = " + std::to_string(im.mapWidth) + ";\n";
    s += "inline constexpr uint16_t " + n + "_map_height = " + std::to_string(im.mapHeight) + ";\n";
    s += "extern const uint8_t " + n + "_flags[];    // a byte a block: 1 solid\n";
    s += "extern const uint8_t " + n + "_factors[];  // each plane's scroll factor, a 6-byte real\n";
    s += "extern const uint8_t " + n + "_maps[];     // plane after plane, column by column\n";
  }
  s += "// All of it for modexkit::InstallImages.\n";
  s += "extern const modexkit::ImageSet " + n + "_images;\n";
  return s;
}

std::string CppSource(const Images& im, const std::string& n, const std::string& headerName) {
  std::string s = "// Made by modexkit-import: run it again rather than editing.\n";
  // More than a convenience: a const array at namespace scope is local to its source file unless
  // an extern declaration comes first, and the header supplies those.
  s += "#include \"" + headerName + "\"\n\n";
  // The line lengths follow the records: 12 numbers are four colours, 14 two shapes, and 6 further
  // down one scroll factor.
  Array(s, n + "_palette", im.palette, 12);
  Array(s, n + "_blocks", im.blocks, 16);
  Array(s, n + "_shapes", ShapeBytes(im.shapes), 14);
  Array(s, n + "_sheet", im.sheet, 16);
  std::string map;
  if (im.planes) {
    std::vector<uint8_t> flags = im.flags, factors;
    flags.resize(im.blocks.size() / 256, 0);
    for (int k = 0; k < im.planes; ++k) factors.insert(factors.end(), im.factors[size_t(k)].begin(), im.factors[size_t(k)].end());
    Array(s, n + "_flags", flags, 16);
    Array(s, n + "_factors", factors, 6);
    Array(s, n + "_maps", im.maps, 16);
    std::string w, h;
    // The size lists have four places, and those past the last plane are 0: two planes give
    // {n_map_width, n_map_width, 0, 0} with the prefix in place of n.
    for (int k = 0; k < 4; ++k) {
      w += (k ? ", " : "") + (k < im.planes ? n + "_map_width" : std::string("0"));
      h += (k ? ", " : "") + (k < im.planes ? n + "_map_height" : std::string("0"));
    }
    map = ", " + n + "_flags, " + n + "_map_planes, {" + w + "}, {" + h + "}, " + n + "_factors, " + n + "_maps";
  }
  // The initializer is positional, so its order must follow the members of modexkit::ImageSet.
  // Without a map it simply ends after the sheet rows.
  s += "const modexkit::ImageSet " + n + "_images = {" + n + "_palette, " + n + "_colours, " + n +
       "_blocks, " + n + "_block_count, " + n + "_shapes, " + n + "_shape_count, " + n + "_sheet, " + n +
       "_sheet_rows" + map + "};\n";
  return s;
}

}  // namespace mxi
