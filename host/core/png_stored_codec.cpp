// PNG without libpng or zlib: the picture is stored uncompressed in deflate's "stored" blocks,
// which every PNG reader takes. Built everywhere (the native tests check it against libpng);
// the web build writes its screenshots with it.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_codec.h"

namespace modexkit::host {

namespace {

// The table is built once, on the first call. The inversion on entry undoes the one on exit, so
// passing an earlier result as `crc` continues it over the next bytes as if both pieces were one.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Big-endian, as PNG fields and the zlib checksum want it: 0x01020304 goes out as 01 02 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The length field counts the body alone, while the CRC covers type and body, hence the 4 more. An
// empty body still gives 12 bytes.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  Put32(out, uint32_t(body.size()));
  // An index, since the inserts below may move the vector's storage.
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(&out[at], body.size() + 4));
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// `rgb` must hold at least width * height * 3 bytes; the rows are copied without a check.
std::vector<uint8_t> StoredPng(int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t row = size_t(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(row * size_t(y)),
               rgb.begin() + std::ptrdiff_t(row * size_t(y) + row));
  }
  // The zlib header; its two bytes read as one number must be a multiple of 31 (0x7801 = 31 *
  // 991).
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;  // Adler-32 of the raw bytes
  // The filter bytes count too. The modulus keeps both sums within 16 bits, so they pack into one
  // word below.
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  // The body runs once even for an empty picture, because the stream needs a final block.
  do {
    // A stored block's length has 16 bits. 640x480 gives 1921 * 480 = 922080 bytes: 14 full blocks
    // and a last one of 4590.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    // The length again with its bits inverted: 4590 (0x11EE) is written as EE 11 11 EE.
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    at += n;
  } while (at < raw.size());
  Put32(z, b << 16 | a);
  std::vector<uint8_t> out(kSignature, kSignature + 8), header;
  Put32(header, uint32_t(width));
  Put32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// A refusal may come after the outputs were changed, so they count only when this returns true.
bool ReadStoredPng(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgb) {
  auto refuse = [] {
    errno = ENOTSUP;
    return false;
  };
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return refuse();
  std::vector<uint8_t> z;
  int channels = 0;
  bool ended = false;  // a file cut before its end is refused
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Get32(&file[at]);
    // The loop condition guarantees at least 12 bytes here, so the subtraction cannot wrap.
    if (length > file.size() - at - 12) return refuse();
    const uint8_t* type = &file[at + 4];
    const uint8_t* body = type + 4;
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      width = int(Get32(body));
      height = int(Get32(body + 4));
      if (body[8] != 8 || body[12] != 0 || (body[9] != 2 && body[9] != 6)) return refuse();
      channels = body[9] == 2 ? 3 : 4;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Gathered first, since a deflate block may run across several IDAT chunks.
      z.insert(z.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
      break;
    }
    at += 12 + length;
  }
  // A size of 0x80000000 or more has turned negative as an int and is caught here too.
  if (!ended || channels == 0 || width <= 0 || height <= 0 || width > 65535 || height > 65535 || z.size() < 2)
    return refuse();
  std::vector<uint8_t> raw;
  for (size_t at = 2; at < z.size();) {
    const uint8_t head = z[at];
    if ((head & 6) != 0 || at + 5 > z.size()) return refuse();  // only stored blocks
    const size_t n = size_t(z[at + 1]) | size_t(z[at + 2]) << 8;
    if (at + 5 + n > z.size()) return refuse();
    raw.insert(raw.end(), z.begin() + std::ptrdiff_t(at + 5), z.begin() + std::ptrdiff_t(at + 5 + n));
    at += 5 + n;
    // Stopping at the final block keeps the checksum behind it from being read as another block.
    if (head & 1) break;
  }
  const size_t row = size_t(width) * size_t(channels);
  if (raw.size() < (row + 1) * size_t(height)) return refuse();
  rgb.assign(size_t(width) * size_t(height) * 3, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = &raw[(row + 1) * size_t(y)];
    if (line[0] != 0) return refuse();  // only unfiltered rows
    // Pixel 2 of an RGBA row comes from offset 1 + 2 * 4 = 9 and lands at 6 in its output row.
    for (int x = 0; x < width; ++x)
      std::memcpy(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3], line + 1 + size_t(x) * size_t(channels),
                  3);
  }
  return true;
}

}  // namespace modexkit::host
