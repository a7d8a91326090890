// modexkit-import's names and numbers: the generated C++ compiles for every name the tool
// accepts and the rest are refused in one line; file names reach the terminal as q7 shows them;
// numbers are decimal digits and colours six hex digits, nothing else.
#include <algorithm>
#include <sstream>

#include "import_fixture.h"

namespace import_test {
namespace {

Png Small() {
  return Rgba(16, 16, [](int x, int y) { return uint32_t(x * 16) << 24 | uint32_t(y * 16) << 16 | 0x80FF; });
}

// The C++ a program gets, compiled as its own code would be, warnings as errors.
std::string Compile(const fs::path& dir, const std::string& source) {
  const std::string log = (dir / "compile.log").string();
  const std::string command = std::string("'") + IMPORT_CXX +
                              "' -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I'" + Q7_SOURCE_DIR +
                              "/include' -I'" + dir.string() + "' '" + source + "' >'" + log + "' 2>&1";
  return std::system(command.c_str()) == 0 ? "" : Slurp(log) + "(" + command + ")";
}

// File names of the pictures and prefixes that the generated C++ holds or includes.
struct NameCase {
  const char* name;
  std::string picture;  // the input's file name
  std::string prefix;   // --cpp
  std::string cppName;  // --name, or "" for the default
  std::string says;     // empty: accepted; otherwise the refusal (exit 2)
  std::string shown;    // for an accepted one: the default C++ name it gets
};

class CppNames : public ImportTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CppNames, CompileOrAreRefusedInOneLine) {
  const NameCase& c = GetParam();
  WritePng(Path(c.picture), Small());
  if (c.says.empty()) fs::create_directories(Path(c.prefix).parent_path());
  std::vector<std::string> args = {"--blocks", c.picture, "--sprite", c.picture, "--cpp", c.prefix};
  if (!c.cppName.empty()) args.insert(args.end(), {"--name", c.cppName});
  const ToolRun run = Tool(args);
  if (!c.says.empty()) {
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{c.picture, "tool.err", "tool.out"}));
    return;
  }
  ASSERT_EQ(run.code, 0) << run.err;
  // The notes on where the images came from: one comment line each, plain printable ASCII,
  // never ending in a backslash, then the header proper.
  std::istringstream header(Slurp(Path(c.prefix + ".h")));
  std::vector<std::string> comments;
  for (std::string line; std::getline(header, line) && line != "#pragma once";) comments.push_back(line);
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[1].rfind("// blocks 0..0: ", 0), 0u) << comments[1];
  EXPECT_EQ(comments[2].rfind("// shapes 0..0: ", 0), 0u) << comments[2];
  for (const std::string& line : comments) {
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
        << line;
    EXPECT_NE(line.back(), '\\') << line;
  }
  // The source with the header it includes, and a program's file that uses the names.
  EXPECT_EQ(Compile(dir_, Path(c.prefix + ".cpp").string()), "");
  std::ofstream(Path("use.cpp")) << "#include \"" << fs::path(c.prefix).filename().string() << ".h\"\n"
                                 << "const modexkit::ImageSet* Art() { return &" << c.shown << "_images; }\n";
  EXPECT_EQ(Compile(Path(fs::path(c.prefix).parent_path().string()), Path("use.cpp").string()), "");
}

const std::string kRlo = "\xE2\x80\xAE";  // right-to-left override

INSTANTIATE_TEST_SUITE_P(
    Names, CppNames,
    ::testing::Values(NameCase{"plain", "art.png", "art", "", "", "art"},
                      NameCase{"dashes", "art.png", "my-art.v2", "", "", "my_art_v2"},
                      NameCase{"runsAndEnds", "art.png", "__my--art__", "", "", "my_art"},
                      NameCase{"inAFolder", "art.png", "sub/art", "", "", "art"},
                      NameCase{"utf8Prefix", "art.png", "\xC3\xA4rt", "", "", "rt"},
                      NameCase{"ownName", "art.png", "q x", "Tiles_2", "", "Tiles_2"},
                      // Picture names go into the header's comments: none may end a comment's line early or
                      // splice the next one in, nor hold direction marks.
                      NameCase{"pictureWithNewline", "a\n#error injected\n.png", "art", "", "", "art"},
                      NameCase{"pictureEndingInBackslash", "art\\", "art", "", "", "art"},
                      NameCase{"pictureWithOverride", "a" + kRlo + "gnp.exe", "art", "", "", "art"},
                      NameCase{"pictureWithControls", "a\x7F\x1B[2J\t.png", "art", "", "", "art"},
                      NameCase{"pictureNotUtf8", "a\xFF\xFE.png", "art", "", "", "art"},
                      NameCase{"quote", "art.png", "q\"x", "", "cannot be #included", ""},
                      NameCase{"backslash", "art.png", "q\\x", "", "cannot be #included", ""},
                      NameCase{"newline", "art.png", "q\nx", "x", "cannot be #included", ""},
                      NameCase{"override", "art.png", "a" + kRlo + "b", "x", "cannot be #included", ""},
                      NameCase{"notUtf8", "art.png", "a\xFF", "x", "cannot be #included", ""},
                      NameCase{"root", "art.png", "/", "", "--cpp wants a file name", ""},
                      NameCase{"folder", "art.png", "adir/", "", "--cpp wants a file name", ""},
                      NameCase{"dot", "art.png", ".", "", "--cpp wants a file name", ""},
                      NameCase{"dotDot", "art.png", "sub/..", "", "--cpp wants a file name", ""},
                      NameCase{"empty", "art.png", "", "", "--cpp wants a file name", ""},
                      NameCase{"digitFirst", "art.png", "1art", "",
                               "gives no C++ name ('1art'); give one with --name", ""},
                      NameCase{"noLetters", "art.png", "-+-", "", "gives no C++ name", ""},
                      NameCase{"nameDigitFirst", "art.png", "art", "1art", "a C++ name", ""},
                      NameCase{"nameUnderscoreFirst", "art.png", "art", "_art", "a C++ name", ""},
                      NameCase{"nameDoubleUnderscore", "art.png", "art", "a__b", "a C++ name", ""},
                      NameCase{"nameUnderscoreLast", "art.png", "art", "art_", "a C++ name", ""},
                      NameCase{"nameDash", "art.png", "art", "a-b", "a C++ name", ""},
                      NameCase{"nameNotAscii", "art.png", "art", "\xC3\xA4rt", "a C++ name", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Names in messages ---------------------------------------------------------------------

// Every message that names a file shows what a terminal would hide or act on as \xNN, byte by
// byte, as q7 does: controls, direction marks, bytes that are not UTF-8. Plain UTF-8 stays.
TEST_F(ImportTest, NamesInMessagesAreShownAsQ7ShowsThem) {
  WritePng(Path("ok.png"), Small());
  struct Kind {
    std::string raw, shown;
  };
  const Kind kinds[] = {{"new\nline", "new\\x0Aline"},           {"esc\x1B[31m", "esc\\x1B[31m"},
                        {"a" + kRlo + "b", "a\\xE2\\x80\\xAEb"}, {"bad\xFF", "bad\\xFF"},
                        {"c1\xC2\x9B", "c1\\xC2\\x9B"},          {"\xC3\xA4rt", "\xC3\xA4rt"}};
  for (const Kind& k : kinds) {
    WritePng(Path(k.raw + ".in"), Small());
    const struct {
      std::vector<std::string> args;
      std::string says;
    } sites[] = {
        {{"--blocks", k.raw + ".png", "--out", "o.mxi"}, k.shown + ".png: cannot be read"},
        {{"--blocks", "ok.png", "--out", "none/" + k.raw}, "none/" + k.shown + ": cannot be written"},
        {{"--blocks", k.raw + ".in", "--out", k.raw + ".in"},
         "--out " + k.shown + ".in would overwrite the input " + k.shown + ".in"},
        {{"--blocks", "ok.png", "--out", k.raw}, ""},  // accepted where the name is a file's
        {{"--sprite", "ok.png", "--frame", k.raw}, "not '" + k.shown + "'"},
    };
    for (const auto& s : sites) {
      const ToolRun run = Tool(s.args);
      if (s.says.empty()) {
        EXPECT_EQ(run.code, 0) << run.err;
        continue;
      }
      EXPECT_NE(run.code, 0);
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(s.says), std::string::npos)
          << run.err << " for " << s.args[1] << " " << s.args[3];
      EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
      EXPECT_EQ(run.err.find(kRlo), std::string::npos);
    }
  }
}

// Memory that runs out names the file it ran out on.
TEST_F(ImportTest, NotEnoughMemoryNamesTheFile) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer's own memory leaves no room for a limit";
  // A flat 2048x2048 picture is a small file that takes 20 MB as pixels.
  WritePng(Path("big.png"), Rgba(2048, 2048, [](int, int) { return 0x336699FFu; }));
  ToolSetup setup;
  setup.dataLimit = 12 << 20;
  const ToolRun run = Tool({"--blocks", "big.png", "--out", "o.mxi"}, setup);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "modexkit-import: big.png: not enough memory\n");
  EXPECT_FALSE(fs::exists(Path("o.mxi")));
}

// ---- Numbers -------------------------------------------------------------------------------

struct NumberCase {
  const char* option;
  std::string value;
  bool accepted;
};

class Numbers : public ImportTest, public ::testing::WithParamInterface<NumberCase> {};

// Decimal digits and nothing else for --frame, --hot and --colours, six hex digits for
// --background: spaces, signs, bases, exponents and more digits than the limit are refused.
TEST_P(Numbers, DigitsOnly) {
  const NumberCase& c = GetParam();
  WritePng(Path("s.png"), Small());
  std::vector<std::string> args = {"--sprite", "s.png"};
  args.insert(args.end(), {c.option, c.value, "--out", "o.mxi"});
  const ToolRun run = Tool(args);
  if (c.accepted) {
    EXPECT_EQ(run.code, 0) << run.err;
  } else {
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err.rfind(std::string("modexkit-import: ") + c.option + " wants ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(Path("o.mxi")));
  }
}

std::vector<NumberCase> AllNumbers() {
  std::vector<NumberCase> v;
  for (const char* bad :
       {" 16", "16 ", "+16", "-16", "0x10", "1e1", "16.0", "", "１６", "99999999999999999999"})
    for (const char* option : {"--frame", "--hot", "--colours"}) {
      const std::string o = option;
      const std::string value = o == "--frame" ? std::string(bad) + "x16"
                                : o == "--hot" ? std::string(bad) + ",1"
                                               : bad;
      v.push_back({option, value, false});
      if (o != "--colours")
        v.push_back({option, o == "--frame" ? "16x" + std::string(bad) : "1," + std::string(bad), false});
    }
  for (const char* good : {"16x16", "016x8", "1x1"}) v.push_back({"--frame", good, true});
  for (const char* good : {"0,0", "255,255", "007,8"}) v.push_back({"--hot", good, true});
  for (const char* good : {"1", "255", "0255"}) v.push_back({"--colours", good, true});
  for (const char* bad :
       {" 12345", "-12345", "+12345", "0x1234", "12345g", "12345", "1234567", "", " 123456", "12 345"})
    v.push_back({"--background", bad, false});
  for (const char* good : {"000000", "abcdef", "ABCDEF", "3060c0"}) v.push_back({"--background", good, true});
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryOption, Numbers, ::testing::ValuesIn(AllNumbers()), [](const auto& info) {
  std::string n = std::string(info.param.option).substr(2) + "_" + std::to_string(info.index);
  return n;
});

}  // namespace
}  // namespace import_test
