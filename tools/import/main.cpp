// modexkit-import: PNG pictures into the kit's block images, sprite sheet, shape records and
// palette, as an image file for modexkit::LoadImageFile or as C++ arrays for InstallImages.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "import.h"

namespace {

// The text for --help. Ranges and defaults are spelled out here and checked again in Run, so a
// change to one, such as 1..255 for --colours, needs the other.
constexpr const char* kUsage = R"(usage: modexkit-import [options] INPUTS... OUTPUTS...
Turns PNG pictures into the modexkit engine's images and palette.

inputs, in the order their blocks and shapes are numbered:
  --blocks FILE       block images: the picture's 16x16 squares, left to right, then top to
                      bottom (width and height multiples of 16; 256 blocks in all at most)
  --sprite FILE       one shape of the whole picture (at most 255x255), or its frames:
    --frame WxH       cut the last --sprite into W x H frames (1..255), left to right, then
                      top to bottom; each frame is one shape
    --hot X,Y         the hot spot of the last --sprite's shapes (0..255; default: the middle,
                      W/2,H/2); shapes go onto one sheet of 256 rows of 256 bytes
outputs (one at least):
  --out FILE          an image file (the kit's stored data) for modexkit::LoadImageFile
  --cpp PREFIX        PREFIX.h and PREFIX.cpp: arrays and a modexkit::ImageSet for
                      modexkit::InstallImages
  --name NAME         the C++ names' prefix (default: PREFIX's file name): NAME_images, ...
colours:
  Pixels with alpha below 128 become 255, the engine's transparent value. Colour 0 is the
  background that shows where every plane is transparent; opaque colours take 1..N-1 in the
  order they first appear. Colours are compared as the VGA shows them, 6 bits a component.
  --background RRGGBB colour 0 (default 000000); pixels of that colour become 0
  --colours N         opaque values 0..N-1 only (1..255, default 255), e.g. to keep N..254
                      for shade codes
  --exact             fail when the colours do not fit, rather than reducing them (median
                      cut over the 6-bit colours, weighted by their pixels)
  --keep-indices      indexed PNGs that share one palette keep their indices and palette
  --help              this text
Exit codes: 0 done, 1 a picture that cannot be used or an output that cannot be written, 2 a
bad command line.
)";

// Thrown for a bad command line; main turns it into exit code 2. It does not derive from
// std::exception, so a handler for that type would not catch it.
struct UsageError {
  std::string what;
};

// One picture of the command line. The frame size 0 and the hot spot -1 lie outside what --frame
// and --hot accept, so they mark values that were not given.
struct Input {
  bool sprite = false;
  std::string file;
  int frameW = 0, frameH = 0, hotX = -1, hotY = -1;
};

// stol stops at the first character it cannot use, so `used` has to reach the end of the text:
// "12x" gives 2 against a length of 3 and is refused. No digits at all, or a value too large for
// long, makes stol throw, which becomes used = 0 and the same message.
int ParseNumber(const std::string& option, const std::string& text, int lo, int hi) {
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used, 10);
  } catch (...) {
    used = 0;
  }
  // The range is tested on the long, so the cast to int below cannot cut a value off. An empty
  // text already fails at used == 0.
  if (used == 0 || used != text.size() || text[0] == '+' || v < lo || v > hi)
    throw UsageError{option + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                     text + "'"};
  return int(v);
}

// Splits at the first separator; a second one stays in the right half and fails there, so
// "16x16x2" becomes "16" and the refused "16x2".
void ParsePair(const std::string& option, const std::string& text, char sep, int lo, int hi, int& a, int& b) {
  const size_t at = text.find(sep);
  if (at == std::string::npos)
    throw UsageError{option + " wants two numbers joined by '" + std::string(1, sep) + "', not '" + text + "'"};
  a = ParseNumber(option, text.substr(0, at), lo, hi);
  b = ParseNumber(option, text.substr(at + 1), lo, hi);
}

// The casts to unsigned char are needed because the ctype functions are undefined for negative
// values, which a plain char can hold.
bool ValidName(const std::string& n) {
  if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Writes the whole buffer or throws InputError; a file that was opened but not completely written
// is removed, so no half-written output stays behind.
void WriteFile(const std::string& file, const void* data, size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw mxi::InputError(file + ": cannot be written: " + std::strerror(errno));
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose may overwrite errno, so the reason for a short write is kept before it.
  const int err = errno;
  // fclose stands first so that it runs even after a short write. It also flushes the buffer, so a
  // full disk may show up only here.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(file.c_str());
    throw mxi::InputError(file + ": cannot be written: " + std::strerror(ok ? errno : err));
  }
}

// Parses the whole command line, then reads, colours and lays out all the pictures, and only then
// writes. A picture that cannot be used therefore ends the run by exception before an output file
// is touched.
int Run(int argc, char** argv) {
  std::vector<Input> inputs;
  std::string out, cpp, name;
  mxi::ColourOptions colours;
  bool backgroundGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      // Answers at once, without looking at later arguments. The flush brings out a failed write,
      // which gives exit code 1.
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Takes the next argument and moves i past it. Text starting with "--" is refused so that a
    // forgotten value does not swallow an option; a single dash passes, so "--colours -5" gets the
    // range message from ParseNumber.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " wants a value"};
      const std::string v = argv[++i];
      if (v.rfind("--", 0) == 0) throw UsageError{a + " wants a value, and '" + v + "' is the next option"};
      return v;
    };
    // Looks at the last input only, so --frame after a --blocks fails even if a --sprite came
    // earlier. The reference points into the vector and holds only until the next push_back.
    auto lastSprite = [&]() -> Input& {
      if (inputs.empty() || !inputs.back().sprite) throw UsageError{a + " belongs after a --sprite"};
      return inputs.back();
    };
    if (a == "--blocks" || a == "--sprite") {
      Input in;
      in.sprite = a == "--sprite";
      in.file = value();
      inputs.push_back(in);
    } else if (a == "--frame") {
      Input& s = lastSprite();
      ParsePair(a, value(), 'x', 1, mxi::kMaxShapeSide, s.frameW, s.frameH);
    } else if (a == "--hot") {
      Input& s = lastSprite();
      ParsePair(a, value(), ',', 0, 255, s.hotX, s.hotY);
    } else if (a == "--out") {
      out = value();
    } else if (a == "--cpp") {
      cpp = value();
    } else if (a == "--name") {
      name = value();
      if (!ValidName(name)) throw UsageError{"--name wants a C++ name (letters, digits, _), not '" + name + "'"};
    } else if (a == "--colours") {
      colours.colours = ParseNumber(a, value(), 1, 255);
    } else if (a == "--exact") {
      colours.exact = true;
    } else if (a == "--keep-indices") {
      colours.keepIndices = true;
    } else if (a == "--background") {
      const std::string v = value();
      unsigned rgb = 0;
      int used = 0;
      // %n gives the number of characters read and must be 6 as well: "12G456" stops after 2 and
      // is refused.
      if (v.size() != 6 || std::sscanf(v.c_str(), "%6x%n", &rgb, &used) != 1 || used != 6)
        throw UsageError{"--background wants six hex digits RRGGBB, not '" + v + "'"};
      // The casts keep the low byte: for FF8000 the shifts give FF, FF80 (kept as 80) and FF8000
      // (kept as 00).
      colours.background[0] = uint8_t(rgb >> 16);
      colours.background[1] = uint8_t(rgb >> 8);
      colours.background[2] = uint8_t(rgb);
      backgroundGiven = true;
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  // These rules join several options, so they wait until the loop has seen them all, in whatever
  // order they came.
  if (inputs.empty()) throw UsageError{"no input: give --blocks or --sprite"};
  if (out.empty() && cpp.empty()) throw UsageError{"no output: give --out or --cpp"};
  if (!name.empty() && cpp.empty()) throw UsageError{"--name goes with --cpp"};
  if (backgroundGiven && colours.keepIndices) throw UsageError{"--background and --keep-indices exclude each other"};
  if (!cpp.empty() && name.empty()) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole prefix is
    // taken. "out/my-art" ends as my_art.
    name = cpp.substr(cpp.find_last_of('/') + 1);
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // A C++ name cannot start with a digit, so "3d" becomes _3d; a prefix ending in a slash leaves
    // nothing and becomes _.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "_" + name;
  }

  // All pictures are read before colours are chosen because they share one palette. inputs,
  // pictures and c.values run in step: the same k means the same picture in each.
  std::vector<mxi::Picture> pictures;
  for (const Input& in : inputs) pictures.push_back(mxi::ReadPng(in.file));
  const mxi::Colours c = mxi::MakeColours(pictures, colours);

  mxi::Images images;
  images.palette = c.palette;
  // One cursor serves the whole loop, so the sprites of all inputs continue on the same sheet.
  mxi::SheetCursor cursor;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    const mxi::Picture& p = pictures[k];
    if (in.sprite)
      mxi::AddSprite(images, cursor, in.file, p.width, p.height, c.values[k], in.frameW, in.frameH, in.hotX, in.hotY);
    else
      mxi::AddBlocks(images, in.file, p.width, p.height, c.values[k]);
  }

  if (!out.empty()) {
    const std::vector<uint8_t> file = mxi::StoredFile(mxi::ImageFileBytes(images));
    WriteFile(out, file.data(), file.size());
  }
  if (!cpp.empty()) {
    const std::string header = mxi::CppHeader(images, name);
    // The source includes its header by bare file name, which works because both files are written
    // to the same directory.
    const std::string headerName = cpp.substr(cpp.find_last_of('/') + 1) + ".h";
    const std::string source = mxi::CppSource(images, name, headerName);
    WriteFile(cpp + ".h", header.data(), header.size());
    WriteFile(cpp + ".cpp", source.data(), source.size());
  }
  // The temporary string behind c_str() lives until the whole printf statement ends, so the
  // pointer stays valid for the call.
  std::printf("modexkit-import: %zu colours%s, %zu blocks, %zu shapes, %zu sheet rows\n", images.palette.size() / 3,
              c.reduced ? (" (reduced from " + std::to_string(c.distinct) + " besides the background)").c_str() : "",
              images.blocks.size() / 256, images.shapes.size(), images.sheet.size() / 256);
  return 0;
}

// A message stays one line on the terminal whatever the file names hold.
std::string OneLine(const std::string& text) {
  std::string out;
  // Read as unsigned so that bytes from 0x80 on, as in UTF-8 names, do not turn negative and count
  // as control characters. A newline comes out as \x0A.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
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

// Maps exceptions to the exit codes of the usage text. Messages quote arguments and file names,
// hence the pass through OneLine.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "modexkit-import: %s (see --help)\n", OneLine(e.what).c_str());
    return 2;
  } catch (const mxi::InputError& e) {
    std::fprintf(stderr, "modexkit-import: %s\n", OneLine(e.what()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "modexkit-import: not enough memory\n");
    return 1;
  }
}
