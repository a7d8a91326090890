// The checking build's notes: each common mistake said once, in the kit's words, on standard
// error, and the units doing exactly what they do without the checks (same planes, same mode,
// same results).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "modexkit/input.h"
#include "modexkit/checks.h"
#include "modexkit/zfmx2/font.h"
#include "modexkit/images.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/checks.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/vga.h"
#include "scratch_dir.h"
#include "zfbios_internal.h"

namespace {

namespace checks = platform::checks;

// A case gets the machine as PowerOnBare leaves it and brings it itself to the point where the one
// mistake is made. As `mistake` runs twice on the same machine, set-up that may happen only once
// is guarded by a look at the state.
struct Case {
  const char* name;
  std::function<std::string()> mistake;  // done twice; returns what the units gave back
  const char* message;                   // the one line expected, "" for none
};

// What the run left: the units' answers, the mode and every byte of video memory.
struct Outcome {
  // Both calls' results with a bar between, e.g. "drawn|drawn", so a check that altered only the
  // repeated call would show as well.
  std::string answers;
  uint16_t mode = 0;
  std::vector<uint8_t> planes;
  std::string stderrText;
};

// A freshly powered-on PC with no unit started; the arena goes back to the old heap first.
void PowerOnBare() {
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
  platform::PowerOn();
  // The cases below take StatusPort == 0 as "DriverInit has yet to run" and CurrentMode == 0 as
  // "no mode yet"; values left from the run before would make them skip their own set-up.
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  // The single pixel (0, 0) is what the sprite check takes for a clip window nobody has set.
  torvel09::SpriteClip = {0, 0, 0, 0};
  zfbios::ResetInputUnit();
  // Ranges one case gave to KeepColours would otherwise still count when a later case installs its
  // images.
  modexkit::KeepNoColours();
}

// Runs one case from power-on with the notes off or on. Forget comes before the mistake because
// what has been said is remembered across runs in this process, and a note given earlier would
// stay unsaid here.
Outcome RunOnce(const Case& c, bool on) {
  PowerOnBare();
  checks::Forget();
  checks::SetOn(on);
  Outcome o;
  testing::internal::CaptureStderr();
  // Both calls fall within one capture, so a note given for each of them would put two lines in
  // stderrText where the test expects one.
  o.answers = c.mistake() + "|" + c.mistake();
  o.stderrText = testing::internal::GetCapturedStderr();
  o.mode = zfmx2::VideoState.CurrentMode;
  const auto& planes = platform::vga::State().planes;
  // `planes` refers to the machine's live memory, which the next run powers on afresh, hence the
  // copy. Adding sizeof as an element count reaches the end because the elements are single bytes.
  o.planes.assign(&planes[0][0], &planes[0][0] + sizeof planes);
  return o;
}

// Three drawing calls that share one mistake. FillRect has to stay first: the expected notes name
// it alone, and DrawString and ClearPage after it must add no line of their own.
std::string DrawAll() {
  zfmx2::FillRect(1, 1, 30, 30, 9);
  zfmx2::DrawString(2, 2, "HI", 12);
  zfmx2::ClearPage(0, 3);
  return "drawn";
}

// The order of the cases does not matter, since each run begins with PowerOnBare. A message is
// matched whole, without its line end, so a change of wording in the kit has to be made here too,
// and in kProbeSays where the probe makes the same mistake.
const Case kCases[] = {
    {"mode set before DriverInit",
     [] {
       zfmx2::SetModeBySize(320, 200, 1);
       return std::string("set");
     },
     "modexkit: zfmx2::SetMode before zfmx2::DriverInit; call zfmx2::DriverInit() once at start-up, "
     "before setting a mode or drawing"},
    {"drawing before DriverInit", DrawAll,
     "modexkit: zfmx2::FillRect before zfmx2::DriverInit; call zfmx2::DriverInit() once at start-up, "
     "before setting a mode or drawing"},
    {"drawing with no mode",
     [] {
       // Only the first of the two calls finds the port at 0 and starts the driver; the second
       // goes straight to drawing.
       if (zfmx2::VideoState.StatusPort == 0) zfmx2::DriverInit();
       return DrawAll();
     },
     "modexkit: zfmx2::FillRect with no video mode set, so nothing is drawn; set a mode first, e.g. "
     "zfmx2::SetModeBySize(320, 200, 1)"},
    {"block with no arena",
     [] {
       static const platform::FarPtr owner = platform::ReserveData(4);
       // The block's size goes into the answer beside AllocBlock's own result, so the comparison
       // of the two runs covers what the unit recorded as well as what it returned.
       return std::to_string(zfmem1::AllocBlock(owner, 1000, 0, false)) + "," +
              std::to_string(zfmem1::BlockSize(owner));
     },
     "modexkit: zfmem1::AllocBlock with no arena, so no block is given; call zfmem1::InitArena (0 takes all "
     "free memory) before the first AllocBlock"},
    {"mode size not in the table",
     [] {
       if (zfmx2::VideoState.StatusPort == 0) zfmx2::DriverInit();
       // A real mode is set first, so that "stays as it was" is tested against 320 by 200 and not
       // against having no mode at all.
       if (zfmx2::VideoState.CurrentMode == 0) zfmx2::SetModeBySize(320, 200, 1);
       zfmx2::SetModeBySize(361, 240, 1);
       return std::to_string(zfmx2::VideoState.CurrentMode);
     },
     "modexkit: zfmx2::SetModeBySize(361, 240, 1) names no mode of the table, so the mode stays as it was; "
     "pick a size the table has (zfmx2::FindMode finds it; q7 --modes lists them)"},
    {"sprite with no clip window",
     [] {
       if (zfmx2::VideoState.StatusPort == 0) zfmx2::DriverInit();
       if (zfmx2::VideoState.CurrentMode == 0) zfmx2::SetModeBySize(320, 200, 1);
       return std::to_string(torvel09::DrawSpriteNew(100, 100, 0, 256, 0, 0, 0));
     },
     "modexkit: torvel09::DrawSpriteNew with no clip window set (SpriteClip is still the single pixel (0, "
     "0)); "
     "set torvel09::SpriteClip to the screen area sprites may cover, e.g. {0, 0, width - 1, height - 1}"},
    {"key press asked with no keyboard handler",
     [] { return std::to_string(modexkit::KeyPressed(modexkit::kKeyEscape)); },
     "modexkit: modexkit::KeyPressed with no keyboard handler installed, so no press is ever seen; "
     "install the unit's handler first: zfbios::SetKeyboardHandler(nullptr, 2)"},
    {"palette set before a mode",
     [] {
       if (zfmx2::VideoState.StatusPort == 0) zfmx2::DriverInit();
       uint8_t table[768];
       // The cast keeps the low eight bits: i = 36 gives 252, i = 37 gives 259 and is stored as 3.
       for (int i = 0; i < 768; ++i) table[i] = uint8_t(i * 7);
       zfmx2::SetPalette(table);
       return std::string("set");
     },
     "modexkit: zfmx2::SetPalette with no video mode set, so setting the mode loads the BIOS's colours "
     "over these; set the mode first, then the colours"},
    {"images with colours installed before a mode",
     [] {
       // Driver and arena are set up in the first call only, which leaves the missing mode as the
       // one thing out of order when the colours are installed.
       if (zfmx2::VideoState.StatusPort == 0) {
         zfmx2::DriverInit();
         zfmem1::InitArena(0);
       }
       static const uint8_t palette[6] = {63, 0, 0, 0, 63, 0};
       modexkit::ImageSet set;
       set.Palette = palette;
       set.Colours = 2;
       return std::to_string(modexkit::InstallImages(set));
     },
     "modexkit: modexkit::InstallImages with colours and no video mode set, so setting the mode loads the "
     "BIOS's colours over them; set the mode first, then install (or load) the images"},
    {"images drawing with colours the program keeps",
     [] {
       if (zfmx2::VideoState.StatusPort == 0) {
         zfmx2::DriverInit();
         zfmem1::InitArena(0);
       }
       if (zfmx2::VideoState.CurrentMode == 0) zfmx2::SetModeBySize(320, 200, 1);
       // First colour and count: (0, 16) keeps 0 to 15 and (200, 3) keeps 200 to 202, which the
       // note writes as 0-15,200-202.
       modexkit::KeepColours(0, 16);
       modexkit::KeepColours(200, 3);
       // Colour 1 and 3 are drawn with and look otherwise than the BIOS's; 2 is the BIOS's own
       // green (0, 2Ah, 0); 4 is not drawn with; 20 is not kept.
       static const uint8_t palette[21 * 3] = {0, 0, 0, 63, 63, 0, 0, 42, 0, 9, 9, 9, 50, 0, 0};
       static uint8_t block[256];
       // The pixels repeat 0, 1, 2, 20, so colours 3 and 4 have palette entries but no pixel. Of
       // the four in use, 0 is black as in the BIOS's palette, 2 matches the BIOS's green and 20
       // lies outside the kept ranges; that leaves colour 1 for the note to name.
       for (int i = 0; i < 256; ++i) block[i] = uint8_t(i % 4 == 3 ? 20 : i % 4);
       modexkit::ImageSet set;
       set.Palette = palette;
       set.Colours = 21;
       set.Blocks = block;
       set.BlockCount = 1;
       return std::to_string(modexkit::InstallImages(set));
     },
     "modexkit: modexkit::InstallImages with images whose pixels use colour 1 with a look of their own, while "
     "modexkit::KeepColours keeps them, so those pixels show the program's colours; import the images with "
     "modexkit-import --keep-colours 0-15,200-202, so that they use other colours"},
    {"kept colours the images do not draw with",
     [] {
       if (zfmx2::VideoState.StatusPort == 0) {
         zfmx2::DriverInit();
         zfmem1::InitArena(0);
       }
       if (zfmx2::VideoState.CurrentMode == 0) zfmx2::SetModeBySize(320, 200, 1);
       modexkit::KeepColours(0, 16);
       static const uint8_t palette[18 * 3] = {0, 0, 0, 63, 63, 0, 0, 42, 0};
       static uint8_t block[256];
       // Odd pixels get 16 and even ones 17, the first two colours past the kept 0 to 15. Colour 1
       // has a look of its own in the palette, but with no pixel using it no note may come.
       for (int i = 0; i < 256; ++i) block[i] = uint8_t(i % 2 ? 16 : 17);
       modexkit::ImageSet set;
       set.Palette = palette;
       set.Colours = 18;
       set.Blocks = block;
       set.BlockCount = 1;
       return std::to_string(modexkit::InstallImages(set));
     },
     ""},
    {"everything in order",
     [] {
       // The counterpart to the cases above: driver, arena, mode, clip window, colours, images and
       // keyboard handler each come before the call that relies on them, so the checks must stay
       // silent through both calls.
       if (zfmx2::VideoState.StatusPort == 0) {
         zfmx2::DriverInit();
         zfmem1::InitArena(0);
       }
       static const platform::FarPtr owner = platform::ReserveData(4);
       const int32_t got = zfmem1::AllocBlock(owner, 1000, 0, false);
       zfmx2::SetModeBySize(320, 200, 1);
       // The corners are inclusive, so a 320 by 200 screen ends at 319, 199.
       torvel09::SpriteClip = {0, 0, 319, 199};
       torvel09::DrawSpriteNew(100, 100, 0, 256, 0, 0, 0);
       uint8_t table[768] = {};
       zfmx2::SetPalette(table);
       static const uint8_t palette[3] = {63, 63, 63};
       modexkit::ImageSet set;
       set.Palette = palette;
       set.Colours = 1;
       const uint8_t installed = modexkit::InstallImages(set);
       zfbios::SetKeyboardHandler(nullptr, 2);
       const bool pressed = modexkit::KeyPressed(modexkit::kKeyEscape);
       // Only whether a block was given enters the answer, not its size; the comparison and the
       // bool print as 1 or 0.
       return std::to_string(got > 0) + std::to_string(installed) + std::to_string(pressed) + DrawAll();
     },
     ""},
};

// The run with the checks off sets the standard: the run with them on may differ from it in
// standard error alone. Both start from the same bare machine, so a difference in answers, mode or
// video memory comes from the checks.
TEST(Checks, EachMistakeIsSaidOnceAndChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome quiet = RunOnce(c, false);
    const Outcome checked = RunOnce(c, true);
    EXPECT_EQ(quiet.stderrText, "") << "off, the checks say nothing";
    // An empty message means that nothing at all may be written, not even a line end.
    EXPECT_EQ(checked.stderrText, *c.message ? std::string(c.message) + "\n" : "");
    EXPECT_EQ(checked.answers, quiet.answers);
    EXPECT_EQ(checked.mode, quiet.mode);
    // Compared inside EXPECT_TRUE, so a failure prints this short text and not the contents of two
    // large vectors.
    EXPECT_TRUE(checked.planes == quiet.planes) << "video memory differs";
  }
  // The last run leaves the checks on and an arena taken; both belong to the whole process and
  // would carry over into the tests that follow.
  checks::Forget();
  checks::SetOn(false);
  zfmem1::ReleaseArena();
}

// A note is held back per kind of mistake, not per function or per run: FillRect earns one note
// before DriverInit and another with no mode set.
TEST(Checks, AMistakeOfAnotherKindIsSaidToo) {
  PowerOnBare();
  checks::Forget();
  checks::SetOn(true);
  testing::internal::CaptureStderr();
  zfmx2::FillRect(0, 0, 5, 5, 1);                              // no DriverInit
  zfmem1::AllocBlock(platform::ReserveData(4), 16, 0, false);  // no arena
  zfmx2::DriverInit();
  zfmx2::FillRect(0, 0, 5, 5, 1);  // no mode
  zfmx2::SetModeBySize(320, 200, 0);
  zfmx2::SetModeBySize(1, 1, 0);  // no such size
  torvel09::SpriteClip = {0, 0, 0, 0};
  torvel09::DrawSpriteNew(10, 10, 0, 256, 0, 0, 0);  // no clip
  // Driver and mode are in place by now, so this call must add nothing; a note from it would make
  // the count six.
  zfmx2::FillRect(0, 0, 5, 5, 1);
  const std::string said = testing::internal::GetCapturedStderr();
  checks::Forget();
  checks::SetOn(false);
  size_t lines = 0;
  for (char ch : said) lines += ch == '\n';
  // The exact count together with the five different texts searched for below shows that each kind
  // was said, and said once.
  EXPECT_EQ(lines, 5u) << said;
  for (const char* part : {"before zfmx2::DriverInit", "no arena", "no video mode set",
                           "SetModeBySize(1, 1, 0)", "no clip window set"})
    EXPECT_NE(said.find(part), std::string::npos) << part;
}

// Every note the probe's mistakes give, in the order it makes them.
const std::vector<std::string> kProbeSays = {
    "modexkit: zfmx2::SetMode before zfmx2::DriverInit; call zfmx2::DriverInit() once at start-up, before "
    "setting a mode or drawing",
    "modexkit: zfmem1::AllocBlock with no arena, so no block is given; call zfmem1::InitArena (0 takes all "
    "free memory) before the first AllocBlock",
    "modexkit: zfmx2::FillRect with no video mode set, so nothing is drawn; set a mode first, e.g. "
    "zfmx2::SetModeBySize(320, 200, 1)",
    "modexkit: zfmx2::SetPalette with no video mode set, so setting the mode loads the BIOS's colours over "
    "these; set the mode first, then the colours",
    "modexkit: zfmx2::SetModeBySize(361, 240, 1) names no mode of the table, so the mode stays as it was; "
    "pick a size the table has (zfmx2::FindMode finds it; q7 --modes lists them)",
    "modexkit: torvel09::DrawSpriteNew with no clip window set (SpriteClip is still the single pixel (0, 0)); "
    "set torvel09::SpriteClip to the screen area sprites may cover, e.g. {0, 0, width - 1, height - 1}",
    "modexkit: modexkit::KeyPressed with no keyboard handler installed, so no press is ever seen; install "
    "the unit's handler first: zfbios::SetKeyboardHandler(nullptr, 2)",
    "modexkit: a key went down with no keyboard handler installed, so zfbios::KeyboardState.KeyDown and "
    "modexkit::KeyPressed do not see it; install the unit's handler at start-up: "
    "zfbios::SetKeyboardHandler(nullptr, 2)",
};

struct ProbeRun {
  const char* name;
  const char* program;
  const char* environment;  // MODEXKIT_CHECKS's value, nullptr for none
  bool said;                // every note expected, else none
};

// The notes reach a program through its own debug build or the environment, never through
// rebuilding the kit; std::exit as the way out adds nothing.
TEST(Checks, AProgramsBuildOrTheEnvironmentSwitchesTheNotes) {
  // With no variable the build decides; "0" silences a debug build and "1" makes a release build
  // speak. Another value, such as "yes", does not switch a release build on.
  const ProbeRun runs[] = {
      {"debug build", CHECKS_PROBE_DEBUG_PATH, nullptr, true},
      {"debug build, switched off", CHECKS_PROBE_DEBUG_PATH, "0", false},
      {"release build", CHECKS_PROBE_RELEASE_PATH, nullptr, false},
      {"release build, switched on", CHECKS_PROBE_RELEASE_PATH, "1", true},
      {"release build, another value", CHECKS_PROBE_RELEASE_PATH, "yes", false},
  };
  const std::string dir = ScratchDir("checks-probe");
  // The temporary stream closes at the end of this statement, so the script is wholly written
  // before a probe reads it. Its key press brings about the last note in kProbeSays.
  std::ofstream(dir + "keys.txt") << "0 key a\n";
  for (const ProbeRun& r : runs) {
    SCOPED_TRACE(r.name);
    // A value inherited from the shell that runs the tests would decide the rows meant to have
    // none. env removes it first and then applies the assignment added below, if there is one.
    std::string cmd = "env -u MODEXKIT_CHECKS ";
    if (r.environment) cmd += std::string("MODEXKIT_CHECKS=") + r.environment + " ";
    // Standard error alone is kept, and each run truncates err.txt, so the lines read back belong
    // to this row.
    cmd += std::string(r.program) + " --headless --script '" + dir + "keys.txt' 2>'" + dir +
           "err.txt' </dev/null >/dev/null";
    const int status = std::system(cmd.c_str());
    // system() returns a wait status, from which WEXITSTATUS may be read only after a normal exit.
    // A probe that could not be found still exits normally, with 127, and fails the next check.
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir + "err.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Whole lists are compared, so a missing, repeated, extra or misplaced line fails the row.
    EXPECT_EQ(lines, r.said ? kProbeSays : std::vector<std::string>{});
  }
}

// In this test program, built with NDEBUG or not, SetChecks has the last word.
TEST(Checks, SetChecksSwitchesThemForTheRun) {
  // The setting is shared by the whole process, so it is put back at the end. EXPECT rather than
  // ASSERT lets a failed check still reach that line.
  const bool before = modexkit::ChecksOn();
  modexkit::SetChecks(true);
  EXPECT_TRUE(modexkit::ChecksOn());
  modexkit::SetChecks(false);
  EXPECT_FALSE(modexkit::ChecksOn());
  modexkit::SetChecks(before);
}

}  // namespace
