// modexkit-view FILE: an image file's level in a window, scrolled with the cursor keys, with its
// sprites one at a time over it and its palette as a 16x16 grid. A program on the kit like any
// other, so it takes the host options and runs headless for checks of imported maps.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modexkit/fsys.h"
#include "modexkit/images.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace {

constexpr const char* kName = "modexkit-view";
// Exit codes: 1 a file that cannot be shown, 2 a bad command line (as the host's own options).
constexpr int kExitBadFile = 1, kExitUsage = 2;

// Pixels a frame the cursor keys scroll, and with Shift held.
constexpr int kStep = 2, kFastStep = 8;
// Key indices of KeyDown: scan codes, 128 added after the E0h prefix of the gray block.
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanLeftShift = 0x2A, kScanRightShift = 0x36;

const char* kKeys =
    "keys: cursor keys scroll (Shift: faster), Page Up/Down a screen up or down, Home back to the "
    "top-left, S the next sprite (after the last none), P the palette, H this line, Escape quits";

// What main found on the command line, for the program's function.
std::string file;
int modeWidth = 320, modeHeight = 200;

// A name as it can be printed on one line: bytes a terminal would act on shown as \xNN.
std::string Printable(const std::string& s) {
  std::string out;
  for (const unsigned char c : s) {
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

void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kName, line.c_str()); }

// Back to the text mode, one line on standard error, and out with `code`.
[[noreturn]] void Refuse(const std::string& line, int code) {
  platform::Regs r;
  r.ax = 0x0003;
  platform::Intr(0x10, r);
  Say(line);
  std::fflush(stderr);
  std::exit(code);
}

bool AnyDown(const uint8_t* down, uint8_t scan) { return down[scan] || down[scan + 128]; }

void ShowKeys() {
  std::printf("%s: %s\n", kName, kKeys);
  std::fflush(stdout);
}

// The file loaded with its level, or the reason it cannot be shown.
void LoadLevel() {
  const std::string name = Printable(file);
  switch (modexkit::LoadImageFile(file)) {
    case modexkit::kImagesOk:
      break;
    case modexkit::kImagesFile:
      // The file opened on the host: what the layer refuses is its content.
      if (fsys::LastFileError == fsys::kErrSignature || fsys::LastFileError == fsys::kErrShortData ||
          fsys::LastFileError == fsys::kErrMethod || fsys::LastFileError == fsys::kErrLength)
        Refuse(name + ": not an image file (modexkit-import --out writes them)", kExitBadFile);
      Refuse(name + ": cannot be read (file layer error " + std::to_string(fsys::LastFileError) + ")",
             kExitBadFile);
    case modexkit::kImagesFormat:
      if (modexkit::LastImageVersion > modexkit::kImageFileMapVersion)
        Refuse(name + ": an image file of version " + std::to_string(modexkit::LastImageVersion) +
                   ", from a later kit (this one reads versions 1 and 2)",
               kExitBadFile);
      Refuse(name + ": not an image file (modexkit-import --out writes them)", kExitBadFile);
    default:
      Refuse(name + ": too large for the emulated PC's memory", kExitBadFile);
  }
  bool level = false;
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) level = level || torvel09::MapWidth[k] != 0;
  if (!level) Refuse(name + ": has no level (import a map into it with modexkit-import --map)", kExitBadFile);
}

// The 256 colours in a 16x16 grid of square cells at the top-left, colour 16 * row + column.
void DrawPalette() {
  const int cell = (modeWidth < modeHeight ? modeWidth : modeHeight) / 16;
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16 * cell, y = i / 16 * cell;
    zfmx2::FillRect(int16_t(x), int16_t(y), int16_t(x + cell - 1), int16_t(y + cell - 1), uint8_t(i));
  }
}

void Viewer() {
  zfmem1::MemInit();
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
  fsys::FilesInit();
  const uint8_t mode = zfmx2::FindMode(uint16_t(modeWidth), uint16_t(modeHeight), 1);
  if (mode == 0)
    Refuse("--mode " + std::to_string(modeWidth) + "x" + std::to_string(modeHeight) +
               ": the driver's table has no planar mode of that size (q7 --modes lists them)",
           kExitUsage);
  // The loader's colours go after the mode, which loads the BIOS's; heap is left for the slot.
  zfmx2::SetMode(mode);
  zfmem1::InitArena(-int32_t(fsys::kDefaultSlotBuffer) * 4);
  LoadLevel();
  const int shapes = zfmem1::BlockSize(torvel09::ShapeTable.Addr()) / torvel09::kShapeRecordBytes;
  torvel09::VerticalScale = 256;  // the art's pixels 1:1
  zfbios::SetKeyboardHandler(nullptr, 2);
  ShowKeys();

  const int maxX = 65535 - modeWidth, maxY = 65535 - modeHeight;
  int x = 0, y = 0, sprite = -1;
  bool palette = false;
  for (bool done = false; !done;) {
    uint16_t page = uint16_t(zfmx2::VideoState.VisiblePage + 1);
    if (page >= zfmx2::VideoState.PageCount) page = 0;
    zfmx2::SetActivePage(page);
    torvel09::DrawLevelOld(0, 0, uint16_t(modeWidth - 1), uint16_t(modeHeight - 1), uint16_t(x), uint16_t(y),
                           0, 0);
    if (sprite >= 0) {
      torvel09::SpriteClip = {0, 0, uint16_t(modeWidth - 1), uint16_t(modeHeight - 1)};
      torvel09::DrawSpriteNew(int16_t(modeWidth / 2), int16_t(modeHeight / 2), uint16_t(sprite), 256, 0, 0,
                              0);
    }
    if (palette) DrawPalette();
    zfmx2::VideoState.WritePlane = zfmx2::VideoState.ReadPlane = zfmx2::kNoPlane;
    zfmx2::ShowPage(page);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) break;

    while (const uint8_t key = zfbios::ReadInput()) {
      namespace kc = zfbios::keycode;
      if (key == kc::kEscape) done = true;
      if (key == 'S') sprite = sprite + 1 < shapes ? sprite + 1 : -1;
      if (key == 'P') palette = !palette;
      if (key == 'H') ShowKeys();
      if (key == kc::kPageUp) y -= modeHeight;
      if (key == kc::kPageDown) y += modeHeight;
      if (key == kc::kHome) x = y = 0;
    }
    const uint8_t* down = zfbios::KeyboardState.KeyDown;
    const int step = down[kScanLeftShift] || down[kScanRightShift] ? kFastStep : kStep;
    x += step * (AnyDown(down, kScanRight) - AnyDown(down, kScanLeft));
    y += step * (AnyDown(down, kScanDown) - AnyDown(down, kScanUp));
    // The left and top edges stop the view; right and down the map repeats, as the engine draws it.
    x = x < 0 ? 0 : x > maxX ? maxX : x;
    y = y < 0 ? 0 : y > maxY ? maxY : y;
  }

  modexkit::EndOfRun();
  platform::Regs r;
  r.ax = 0x0003;
  platform::Intr(0x10, r);
  zfmem1::ReleaseArena();
}

void Usage() {
  std::printf(
      "usage: %s [--mode WxH] FILE [host options]\n"
      "Shows the level of an image file written by modexkit-import --out (with --map) at its\n"
      "top-left, in a 320x200 planar mode or the planar mode WxH of the driver's table.\n"
      "%s\n"
      "Exit codes besides the host's: 1 a file that cannot be read, is not an image file or has\n"
      "no level; 2 a bad command line or a size the driver's table lacks.\n\n",
      kName, kKeys);
}

bool ParseSize(const std::string& s, int& w, int& h) {
  const size_t at = s.find('x');
  if (at == std::string::npos || at == 0 || at + 1 == s.size() || s.size() > 11) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (i != at && (s[i] < '0' || s[i] > '9')) return false;
  w = std::atoi(s.substr(0, at).c_str());
  h = std::atoi(s.substr(at + 1).c_str());
  return w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

}  // namespace

int main(int argc, char** argv) {
  // The host options that take a value; the value goes on with its option.
  static const char* const kHostValued[] = {"--frames", "--seed",    "--screenshot",   "--script",
                                            "--record", "--capture", "--capture-size", "--audio", "--scale"};
  std::vector<char*> host = {argv[0]};
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mode") {
      if (i + 1 >= argc || !ParseSize(argv[i + 1], modeWidth, modeHeight)) {
        Say("--mode needs WxH, a width and a height in pixels (e.g. 320x240)");
        return kExitUsage;
      }
      ++i;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      help = help || a == "--help";
      version = version || a == "--version";
      host.push_back(argv[i]);
      for (const char* v : kHostValued)
        if (a == v && i + 1 < argc) host.push_back(argv[++i]);
      continue;
    }
    if (!file.empty()) {
      Say("one image file at a time: " + Printable(file) + " and " + Printable(a));
      return kExitUsage;
    }
    file = a;
  }
  if (help) Usage();
  if (!help && !version) {
    if (file.empty()) {
      Say("no image file given (usage: modexkit-view [--mode WxH] FILE [host options]; see --help)");
      return kExitUsage;
    }
    // Missing and unreadable files are told before a window opens, in the system's words.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      Say(Printable(file) + ": cannot be read: " + std::strerror(errno));
      return kExitBadFile;
    }
    if (S_ISDIR(st.st_mode)) {
      Say(Printable(file) + ": is a folder, not an image file");
      return kExitBadFile;
    }
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
      std::fclose(f);
    } else {
      Say(Printable(file) + ": cannot be read: " + std::strerror(errno));
      return kExitBadFile;
    }
  }
  std::fflush(stdout);
  host.push_back(nullptr);
  return modexkit::Run(int(host.size() - 1), host.data(), Viewer, kName);
}
