// modexkit-import: PNG pictures into the kit's block images, sprite sheet, shape records and
// palette, as an image file for modexkit::LoadImageFile or as C++ arrays for InstallImages.
#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "messages_internal.h"
#include "messages_internal.h"
#include "import.h"
#include "map.h"
#include "write.h"

namespace {

// Parses the command line into a list of inputs and a set of colour options, then refuses bad
// combinations and clashing file names before a picture is read. All pictures are then read, one
// palette is chosen over the whole set, and blocks, shapes and map are added to a single Images
// value, which is turned into output files that are handed over together at the end. Errors travel
// as exceptions up to main, which turns them into a message and an exit code. The global string
// working is updated along the way so that an out-of-memory message can name the file in hand.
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
  --map FILE          a Tiled map (.tmx or .tmj; orthogonal, 16x16 tiles, at most 4 tile
                      layers): its layers become the planes (the top one plane 0), their
                      parallax the scroll factors, the tiles used blocks after the --blocks
                      ones, the property solid the block flags; what the engine cannot show
                      is noted on standard error and left out
outputs (one at least):
  --out FILE          an image file (the kit's stored data) for modexkit::LoadImageFile
  --cpp PREFIX        PREFIX.h and PREFIX.cpp: arrays and a modexkit::ImageSet for
                      modexkit::InstallImages
  --name NAME         the C++ names' prefix (default: PREFIX's file name, each run of other
                      characters than letters and digits as one _): NAME_images, ...; a
                      letter, then letters, digits and single _ between them
  Inputs are regular files, opened without waiting. Outputs are never the inputs or each
  other; each is written whole beside its name, then renamed over it (a FIFO or device is
  written in place), all of them or none.
colours:
  Pixels with alpha below 128 become 255, the engine's transparent value. Colour 0 is the
  background that shows where every plane is transparent; opaque colours take 1..N-1 in the
  order they first appear. Colours are compared as the VGA shows them, 6 bits a component.
  --background RRGGBB colour 0 (default 000000); pixels of that colour become 0
  --colours N         opaque values 0..N-1 only (1..255, default 255), e.g. to keep N..254
                      for shade codes
  --keep-colours A-B[,C-D...]
                      leave the values A..B (0..255; a single value A alone) to the program,
                      for its text and bars: no pixel gets one, their palette entries stay 0
                      for modexkit::KeepColours to skip; colours then take the other values,
                      reduced as ever when they do not fit; with 0 kept there is no
                      background and --background is refused
  --exact             fail when the colours do not fit, rather than reducing them (median
                      cut over the 6-bit colours, weighted by their pixels)
  --keep-indices      indexed PNGs that share one palette keep their indices and palette
  --help              this text
Exit codes: 0 done, 1 a picture that cannot be used or an output that cannot be written, 2 a
bad command line.
)";

// Thrown for anything wrong with the command line itself; main turns it into exit code 2, while a
// bad picture or a failed write gives 1.
struct UsageError {
  std::string what;
  bool help = true;  // "(see --help)" after it
};

// What the tool is at, for a message that memory ran out.
std::string working = "the command line";

// One --blocks or --sprite, kept in command line order; its index in the list is also the index of
// its picture and of that picture's colour values in Run.
struct Input {
  bool sprite = false;
  std::string file;
  // A frame size of 0 stands for no --frame. The hot spot needs -1 for "not given", because 0 is a
  // position one may ask for.
  int frameW = 0, frameH = 0, hotX = -1, hotY = -1;
};

// Decimal digits only: no sign, no spaces, no base prefix.
int ParseNumber(const std::string& option, const std::string& text, int lo, int hi) {
  long v = 0;
  // Nine digits at most keep v below 1000000000, so the sum cannot overflow even a 32-bit long. An
  // empty text is refused here too.
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) v = v * 10 + (c - '0');
  }
  // Both ends are allowed values. Leading zeros pass, so "007" is 7, while "+7" and " 7" fail on
  // their first character.
  if (!digits || v < lo || v > hi)
    throw UsageError{option + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", not '" + text + "'"};
  return int(v);
}

void ParsePair(const std::string& option, const std::string& text, char sep, int lo, int hi, int& a, int& b) {
  // Only the first separator splits. A second one ends up in the right half and is refused there
  // as a non-digit: "16x16x16" becomes "16" and "16x16".
  const size_t at = text.find(sep);
  if (at == std::string::npos)
    throw UsageError{option + " wants two numbers joined by '" + std::string(1, sep) + "', not '" + text +
                     "'"};
  a = ParseNumber(option, text.substr(0, at), lo, hi);
  b = ParseNumber(option, text.substr(at + 1), lo, hi);
}

// "A-B,C,D-E": decimal values 0..255, each range low to high; overlaps are one set.
void ParseKeptColours(const std::string& text, std::bitset<256>& kept) {
  const std::string option = "--keep-colours";
  size_t at = 0;
  do {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // After a trailing comma this equals the text's length, which substr still accepts; the next
    // round then sees an empty item and refuses it. npos means that the item just cut was the
    // last.
    at = comma == std::string::npos ? std::string::npos : comma + 1;
    if (item.empty())
      throw UsageError{option + " wants values or ranges like 0-15 joined by ',', and '" + text +
                       "' has an empty one"};
    const size_t dash = item.find('-');
    // Without a dash the whole item is the low value and hi repeats it. An item such as "-5" has
    // nothing before its dash, and ParseNumber refuses the empty text.
    const int lo = ParseNumber(option, item.substr(0, dash), 0, 255);
    const int hi = dash == std::string::npos ? lo : ParseNumber(option, item.substr(dash + 1), 0, 255);
    if (hi < lo)
      throw UsageError{option + " range " + item + " runs backwards; write it " + std::to_string(hi) + "-" +
                       std::to_string(lo)};
    // The counter is an int, so a range ending at 255 still ends; an 8-bit counter would wrap to 0
    // and go on.
    for (int v = lo; v <= hi; ++v) kept.set(size_t(v));
  } while (at != std::string::npos);
}

// Plain ASCII ranges instead of isalpha, so the answer does not hang on the locale and bytes of a
// UTF-8 character do not count as letters.
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// A prefix that stays an identifier of one's own with "_images" after it: a letter first
// (a leading _ is reserved at file scope), no __ anywhere (reserved everywhere).
bool ValidName(const std::string& n) {
  // A last _ is refused because the _ put after the prefix would make it a double one.
  if (n.empty() || !Letter(n[0]) || n.back() == '_' || n.find("__") != std::string::npos) return false;
  for (char c : n)
    if (!Letter(c) && !Digit(c) && c != '_') return false;
  return true;
}

// The default prefix from the file name: letters and digits kept, each run of anything else
// one _, none at either end.
std::string NameOf(const std::string& file) {
  // The _ character is itself one of the others, so runs of it shrink as well: "my-tiles (2)" and
  // "my__tiles_2" both give "my_tiles_2". The result may be empty or start with a digit, so the
  // caller has to pass it through ValidName.
  std::string n;
  for (char c : file) {
    if (Letter(c) || Digit(c))
      n += c;
    else if (!n.empty() && n.back() != '_')
      n += '_';
  }
  if (!n.empty() && n.back() == '_') n.pop_back();
  return n;
}

// The outputs' names beside the inputs': none may be another's file.
void RefuseClashes(const std::vector<std::string>& inputs,
                   const std::vector<std::pair<std::string, std::string>>& outputs) {
  namespace host = modexkit::host;
  for (const std::string& in : inputs) {
    // What is compared is the identity IdentifyFile finds, not the spelling of the names.
    const host::FileIdentity a = host::IdentifyFile(in);
    for (const auto& [what, name] : outputs)
      if (host::SameFile(host::IdentifyFile(name), a))
        throw UsageError{what + " would overwrite the input " + in, false};
  }
  // Starting at i + 1 looks at each pair once. This catches, for instance, --out art.h beside
  // --cpp art, whose header is art.h as well.
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j)
      if (host::SameFile(host::IdentifyFile(outputs[i].second), host::IdentifyFile(outputs[j].second)))
        throw UsageError{outputs[i].first + " and " + outputs[j].first + " are the same file", false};
}

// Returns 0, or 1 when the help text cannot be printed; every other failure leaves by an
// exception. The steps depend on their order: options, checks, reading, colours, images, writing.
int Run(int argc, char** argv) {
  std::vector<Input> inputs;
  std::string out, cpp, name, mapFile;
  mxi::ColourOptions colours;
  bool backgroundGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Acts at once, so later arguments are not looked at, while an error in an earlier one has
    // already been thrown.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Moves the loop's own i past the value it takes, so call it exactly once for each option that
    // has a value.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " wants a value"};
      const std::string v = argv[++i];
      // Keeps a forgotten value from swallowing the next option. A file whose name does start with
      // two dashes can be given as ./--name.
      if (v.rfind("--", 0) == 0) throw UsageError{a + " wants a value, and '" + v + "' is the next option"};
      return v;
    };
    // The reference points into inputs and would dangle after a push_back, so it is used only
    // within the branch that asked for it. A --blocks after the sprite ends the sprite's turn:
    // --frame is then refused.
    auto lastSprite = [&]() -> Input& {
      if (inputs.empty() || !inputs.back().sprite) throw UsageError{a + " belongs after a --sprite"};
      return inputs.back();
    };
    if (a == "--blocks" || a == "--sprite") {
      Input in;
      in.sprite = a == "--sprite";
      in.file = value();
      inputs.push_back(in);
    } else if (a == "--map") {
      if (!mapFile.empty()) throw UsageError{"--map is given once: the engine has one level"};
      mapFile = value();
    } else if (a == "--frame") {
      Input& s = lastSprite();
      ParsePair(a, value(), 'x', 1, mxi::kMaxShapeSide, s.frameW, s.frameH);
    } else if (a == "--hot") {
      Input& s = lastSprite();
      ParsePair(a, value(), ',', 0, 255, s.hotX, s.hotY);
    } else if (a == "--out") {
      out = value();
      // An empty name has to be refused here, since further down an empty string means that the
      // option was not given.
      if (out.empty()) throw UsageError{"--out wants a file name, not ''"};
    } else if (a == "--cpp") {
      cpp = value();
      if (cpp.empty()) throw UsageError{"--cpp wants a file name to put .h and .cpp after, not ''"};
    } else if (a == "--name") {
      name = value();
      if (!ValidName(name))
        throw UsageError{"--name wants a C++ name (letters, digits, _), not '" + name + "'"};
    } else if (a == "--colours") {
      colours.colours = ParseNumber(a, value(), 1, 255);
    } else if (a == "--keep-colours") {
      ParseKeptColours(value(), colours.kept);
    } else if (a == "--exact") {
      colours.exact = true;
    } else if (a == "--keep-indices") {
      colours.keepIndices = true;
    } else if (a == "--background") {
      const std::string v = value();
      unsigned rgb = 0;
      bool hex = v.size() == 6;
      for (char ch : v) {
        // A character that is no hex digit gives -1, which clears hex for good. The mask with 15
        // below keeps the shift sum well defined until the text is refused.
        const int d = Digit(ch)                ? ch - '0'
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                               : -1;
        hex = hex && d >= 0;
        rgb = rgb << 4 | unsigned(d & 15);
      }
      if (!hex) throw UsageError{"--background wants six hex digits RRGGBB, not '" + v + "'"};
      // The first two digits are the top byte: 1A2B3C gives 0x1A, 0x2B, 0x3C.
      colours.background[0] = uint8_t(rgb >> 16);
      colours.background[1] = uint8_t(rgb >> 8);
      colours.background[2] = uint8_t(rgb);
      // The colour alone cannot tell whether it was asked for, since 000000 is also the default;
      // the map's background and two checks below need to know.
      backgroundGiven = true;
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  // Checks that involve more than one option wait until the loop is over, so those options may
  // come in any order.
  if (inputs.empty() && mapFile.empty()) throw UsageError{"no input: give --blocks, --sprite or --map"};
  if (out.empty() && cpp.empty()) throw UsageError{"no output: give --out or --cpp"};
  if (!name.empty() && cpp.empty()) throw UsageError{"--name goes with --cpp"};
  if (backgroundGiven && colours.kept[0])
    throw UsageError{"--background sets colour 0, and --keep-colours keeps it for the program"};
  if (backgroundGiven && colours.keepIndices)
    throw UsageError{"--background and --keep-indices exclude each other"};
  // With no slash, npos + 1 is 0 and the whole name is kept. "gen/art" gives "art", and "gen/"
  // gives an empty name, which is refused below.
  const std::string cppFile = cpp.substr(cpp.find_last_of('/') + 1);
  if (!cpp.empty()) {
    if (cppFile.empty() || cppFile == "." || cppFile == "..")
      throw UsageError{"--cpp wants a file name to put .h and .cpp after, not '" + cpp + "'"};
    // The source includes the header by this name: no quote or backslash can be written in it,
    // and what a terminal would not show plainly a compiler may warn of.
    if (cppFile.find_first_of("\"\\") != std::string::npos || modexkit::host::Printable(cppFile) != cppFile)
      throw UsageError{"--cpp " + cpp +
                       ": the file name cannot be #included from C++ (no quotes, backslashes or controls)"};
    if (name.empty()) {
      // The derived name has to pass the same test as a given one. "2d" stays "2d", fails on its
      // first digit, and the user is asked for --name.
      name = NameOf(cppFile);
      if (!ValidName(name))
        throw UsageError{"--cpp " + cpp + ": its file name gives no C++ name ('" + name +
                         "'); give one with --name"};
    }
  }
  std::vector<std::string> inputNames;
  for (const Input& in : inputs) inputNames.push_back(in.file);
  if (!mapFile.empty()) inputNames.push_back(mapFile);
  std::vector<std::pair<std::string, std::string>> outputNames;
  if (!out.empty()) outputNames.push_back({"--out " + out, out});
  if (!cpp.empty()) {
    outputNames.push_back({"--cpp " + cpp + " (" + cpp + ".h)", cpp + ".h"});
    outputNames.push_back({"--cpp " + cpp + " (" + cpp + ".cpp)", cpp + ".cpp"});
  }
  RefuseClashes(inputNames, outputNames);

  // Entry k belongs to inputs[k]; the map's tiles, if there are any, come last. The loop that adds
  // images and the AddMap call both rely on this order.
  std::vector<mxi::Picture> pictures;
  for (const Input& in : inputs) {
    working = in.file;
    pictures.push_back(mxi::ReadPng(in.file));
  }
  mxi::MapImport map;
  if (!mapFile.empty()) {
    working = mapFile;
    map = mxi::ReadMap(mapFile);
    for (const std::string& note : map.notes)
      std::fprintf(stderr, "modexkit-import: %s\n", modexkit::host::Printable(note).c_str());
    // The map's own background is colour 0 unless one is asked for.
    if (map.hasBackground && !backgroundGiven && !colours.keepIndices) {
      if (colours.kept[0])
        std::fprintf(stderr, "modexkit-import: %s: its background colour is left out: --keep-colours keeps colour 0\n",
                     modexkit::host::Printable(mapFile).c_str());
      else
        std::memcpy(colours.background, map.background, 3);
    }
    // A map whose cells are all empty uses no tile and has height 0. It adds no picture, and the
    // same test guards values.back() further down, which would otherwise be another input's values
    // or none.
    if (map.tiles.height > 0) pictures.push_back(map.tiles);
  }
  // The colours are chosen over all pictures at once, so no single file can be named; the message
  // would list them all, joined by commas.
  working.clear();
  for (const Input& in : inputs) working += (working.empty() ? "" : ", ") + in.file;
  if (!mapFile.empty()) working += (working.empty() ? "" : ", ") + mapFile;
  // One call for all pictures, because blocks, shapes and map tiles share a single palette.
  const mxi::Colours c = mxi::MakeColours(pictures, colours);

  mxi::Images images;
  images.palette = c.palette;
  // Lives outside the loop so that each sprite goes on where the last one stopped on the shared
  // sheet.
  mxi::SheetCursor cursor;
  // Counts over inputs, not pictures, which leaves the map's tiles to AddMap.
  for (size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    const mxi::Picture& p = pictures[k];
    working = in.file;
    if (in.sprite)
      mxi::AddSprite(images, cursor, in.file, p.width, p.height, c.values[k], in.frameW, in.frameH, in.hotX,
                     in.hotY);
    else
      mxi::AddBlocks(images, in.file, p.width, p.height, c.values[k]);
  }
  // Comes after the loop because AddMap numbers its tiles from the count of blocks already there.
  if (!mapFile.empty()) {
    working = mapFile;
    mxi::AddMap(images, map, map.tiles.height > 0 ? c.values.back() : std::vector<uint8_t>());
  }

  // The contents of all outputs are built in memory first, so a failure while building them leaves
  // the files on disk as they were.
  std::vector<mxi::Output> outputs;
  working = out.empty() ? cpp : out;
  if (!out.empty()) {
    const std::vector<uint8_t> file = mxi::StoredFile(mxi::ImageFileBytes(images));
    outputs.push_back({out, std::string(file.begin(), file.end())});
  }
  if (!cpp.empty()) {
    outputs.push_back({cpp + ".h", mxi::CppHeader(images, name)});
    // The include gets the bare file name without its folder, since header and source are written
    // side by side.
    outputs.push_back({cpp + ".cpp", mxi::CppSource(images, name, cppFile + ".h")});
  }
  mxi::WriteOutputs(outputs);
  working = "standard output";
  // A colour is 3 bytes, a block 256 and a sheet row 256, hence the divisions. The temporary
  // strings behind the c_str calls live until the whole printf call is done.
  std::printf(
      "modexkit-import: %zu colours%s, %zu blocks, %zu shapes, %zu sheet rows%s\n", images.palette.size() / 3,
      c.reduced ? (" (reduced from " + std::to_string(c.distinct) + " besides the background)").c_str() : "",
      images.blocks.size() / 256, images.shapes.size(), images.sheet.size() / 256,
      images.planes ? (", " + std::to_string(images.planes) + " planes of " + std::to_string(images.mapWidth) +
                       "x" + std::to_string(images.mapHeight) + " blocks")
                          .c_str()
                    : "");
  // The output files are already written by now; a summary that cannot be printed still makes the
  // exit code 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw mxi::InputError("standard output: cannot be written: " + std::string(std::strerror(errno)));
  return 0;
}

// A closed standard stream is held by /dev/null opened for reading: no output file can take
// its number, and writing to it still fails as it would have.
void HoldClosedStreams() {
  // Has to go upwards: open returns the lowest free number, so once the lower ones are taken it
  // lands on fd itself. With only 1 closed, the new descriptor is 1 and stays open.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) ::close(held);
    }
}

}  // namespace

int main(int argc, char** argv) {
  namespace host = modexkit::host;
  // Has to run before anything else opens a file, or that file could get number 1 or 2 and receive
  // the messages.
  HoldClosedStreams();
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "modexkit-import: %s%s\n", host::Printable(e.what).c_str(),
                 e.help ? " (see --help)" : "");
    return 2;
  } catch (const mxi::InputError& e) {
    std::fprintf(stderr, "modexkit-import: %s\n", host::Printable(e.what()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    // The one handler that needs working: bad_alloc carries no file name of its own.
    std::fprintf(stderr, "modexkit-import: %s: not enough memory\n", host::Printable(working).c_str());
    return 1;
  }
}
