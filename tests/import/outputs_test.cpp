// modexkit-import's inputs and outputs against every kind of name: an output that is an input
// or another output, by any spelling or link, is refused before anything is written; outputs
// are all written whole or none is changed, whatever kind of file each name is; FIFOs and
// devices are never waited for, removed or replaced; standard output that cannot be written.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "devices.h"
#include "import_fixture.h"

namespace import_test {
namespace {

// Every entry of a folder as it stands, links not followed: what it is and what it holds.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (name == "tool.out" || name == "tool.err" || name.rfind("ref", 0) == 0) continue;
    struct stat st {};
    EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << name;
    std::string& v = out[name];
    v = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode))
      v += "link to " + fs::read_symlink(e.path()).string();
    else if (S_ISREG(st.st_mode))
      v += "file " + Slurp(e.path());
    else if (S_ISDIR(st.st_mode))
      v += "folder";
    else if (S_ISFIFO(st.st_mode))
      v += "FIFO";
    else if (S_ISSOCK(st.st_mode))
      v += "socket";
    else
      v += "device " + std::to_string(::major(st.st_rdev)) + "," + std::to_string(::minor(st.st_rdev));
  }
  return out;
}

std::string Hidden(const std::map<std::string, std::string>& listing) {
  std::string names;
  for (const auto& [name, what] : listing)
    if (fs::path(name).filename().string()[0] == '.') names += name + " ";
  return names;
}

Png Picture() {
  return Rgba(32, 16, [](int x, int y) { return uint32_t(x * 8) << 24 | uint32_t(y * 16) << 16 | 0x40FF; });
}

// A character device node of the test's own; empty when it is that device, else why not.
std::string MakeDevice(const fs::path& p, unsigned major, unsigned minor) {
  if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(major, minor)) != 0)
    return std::string("mknod is not permitted here: ") + std::strerror(errno);
  return devices::NotTheDevice(p, major, minor);
}
// The null device (1,3) and the full one (1,7) as Linux numbers them, checked by their writes.
std::string MakeNull(const fs::path& p) {
  std::string why = MakeDevice(p, 1, 3);
  if (why.empty() && std::ofstream(p).write("x", 1).flush().fail())
    why = p.string() + " does not take writes";
  return why;
}
std::string MakeFull(const fs::path& p) {
  std::string why = MakeDevice(p, 1, 7);
  if (!why.empty()) return why;
  const int fd = ::open(p.c_str(), O_WRONLY);
  const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
  if (fd >= 0) ::close(fd);
  return full ? "" : p.string() + " does not fail its writes with ENOSPC";
}

bool MakeSocket(const fs::path& p, int& fd) {
  fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
  return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

ToolSetup Seconds(unsigned n) {
  ToolSetup s;
  s.seconds = n;
  return s;
}
ToolSetup Closed() {
  ToolSetup s;
  s.closeStdout = true;
  return s;
}
ToolSetup To(const fs::path& p) {
  ToolSetup s;
  s.stdoutTo = p.string();
  return s;
}

// ---- Outputs that are inputs or each other -------------------------------------------------

// Ways a second name reaches the file `target` (made already, in the test's folder).
struct Spelling {
  const char* name;
  std::function<std::string(const fs::path& dir, const std::string& target, const std::string& suffix)> make;
};

const Spelling kSpellings[] = {
    {"same", [](const fs::path&, const std::string& t, const std::string&) { return t; }},
    {"dotSlash", [](const fs::path&, const std::string& t, const std::string&) { return "./" + t; }},
    {"absolute",
     [](const fs::path& d, const std::string& t, const std::string&) { return (d / t).string(); }},
    {"throughFolder",
     [](const fs::path& d, const std::string& t, const std::string&) {
       fs::create_directory(d / "sub");
       return "sub/../" + t;
     }},
    {"folderLink",
     [](const fs::path& d, const std::string& t, const std::string&) {
       fs::create_directory_symlink(".", d / "here");
       return "here/" + t;
     }},
    {"symlink",
     [](const fs::path& d, const std::string& t, const std::string& s) {
       fs::create_symlink(t, d / ("soft" + s));
       return "soft" + s;
     }},
    {"symlinkChain",
     [](const fs::path& d, const std::string& t, const std::string& s) {
       fs::create_symlink(t, d / ("soft1" + s));
       fs::create_symlink("soft1" + s, d / ("soft2" + s));
       return "soft2" + s;
     }},
    {"hardLink",
     [](const fs::path& d, const std::string& t, const std::string& s) {
       fs::create_hard_link(d / t, d / ("hard" + s));
       return "hard" + s;
     }},
};

// The roles two names play: the first is made, the second spelt to reach it.
enum class Role { Input, Out, CppHeader, CppSource };

const char* RoleName(Role r) {
  switch (r) {
    case Role::Input:
      return "input";
    case Role::Out:
      return "out";
    case Role::CppHeader:
      return "header";
    case Role::CppSource:
      return "source";
  }
  return "";
}
const char* Suffix(Role r) { return r == Role::CppHeader ? ".h" : r == Role::CppSource ? ".cpp" : ".png"; }

// The arguments that give `name` the role (for the C++ outputs, the prefix before the suffix).
std::vector<std::string> Args(Role r, const std::string& name) {
  const std::string suffix = Suffix(r);
  switch (r) {
    case Role::Input:
      return {"--blocks", name};
    case Role::Out:
      return {"--out", name};
    default:
      return {"--cpp", name.substr(0, name.size() - suffix.size())};
  }
}

struct Clash {
  Role made, spelt;
};

class OutputIdentity : public ImportTest,
                       public ::testing::WithParamInterface<std::tuple<Clash, Spelling>> {};

// The second name reaches the first's file: refused in one line, exit 2, nothing in the
// folder changed, nothing new.
TEST_P(OutputIdentity, RefusedBeforeAnythingIsWritten) {
  const auto& [clash, spelling] = GetParam();
  const std::string suffix = Suffix(clash.made == Role::Input ? clash.spelt : clash.made);
  const std::string target = "t" + suffix;
  if (clash.made == Role::Input) {
    WritePng(Path(target), Picture());  // a picture named like the output it would be
  } else {
    WritePng(Path("art.png"), Picture());
    std::ofstream(Path(target)) << "an old output\n";
  }
  const std::string spelt = spelling.make(dir_, target, suffix);
  std::vector<std::string> args = Args(clash.made, target);
  if (clash.made != Role::Input) args.insert(args.begin(), {"--blocks", "art.png"});
  for (const std::string& a : Args(clash.spelt, spelt)) args.push_back(a);
  const auto before = Listing(dir_);
  const ToolRun run = Tool(args);
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(clash.made == Role::Input ? "would overwrite the input" : "are the same file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Listing(dir_), before);
}

const Clash kClashes[] = {{Role::Input, Role::Out},
                          {Role::Input, Role::CppHeader},
                          {Role::Input, Role::CppSource},
                          {Role::CppHeader, Role::Out},
                          {Role::CppSource, Role::Out}};

INSTANTIATE_TEST_SUITE_P(EveryPairAndSpelling, OutputIdentity,
                         ::testing::Combine(::testing::ValuesIn(kClashes), ::testing::ValuesIn(kSpellings)),
                         [](const auto& info) {
                           const Clash& c = std::get<0>(info.param);
                           return std::string(RoleName(c.made)) + "_" + RoleName(c.spelt) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Names that only look alike are other files: a name beside the input, the input's own name in
// another folder, a link to another file, and a character device, which holds nothing to lose.
TEST_F(ImportTest, OutputsThatAreOtherFilesAreWritten) {
  WritePng(Path("art.png"), Picture());
  fs::create_directory(Path("sub"));
  WritePng(Path("other.png"), Picture());
  fs::create_symlink("other.png", Path("soft.png"));
  for (const std::vector<std::string>& outputs : {std::vector<std::string>{"--out", "art.png.mxi"},
                                                  {"--out", "sub/art.png"},
                                                  {"--out", "soft.png"},
                                                  {"--cpp", "art.png"},
                                                  {"--out", "art.h", "--cpp", "art2"}}) {
    std::vector<std::string> args = {"--blocks", "art.png"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, 0) << outputs[1] << ": " << run.err;
  }
  const std::string why = MakeNull(Path("null"));
  if (!why.empty()) GTEST_SKIP() << "the null device's case left out: " << why;
  const ToolRun run = Tool({"--blocks", "art.png", "--out", "null", "--cpp", "n"});
  EXPECT_EQ(run.code, 0) << run.err;
}

// ---- Every kind of output name -------------------------------------------------------------

// A kind of name an output can be given, made in the test's folder as `name`. `fails` holds
// the words of its refusal; empty: written. `check` looks at the name after a good run.
struct OutputKind {
  const char* kind;
  std::function<std::string(const fs::path& dir, const std::string& name)> make;  // empty, or why left out
  const char* fails;
};

const OutputKind kOutputKinds[] = {
    {"missing", [](const fs::path&, const std::string&) { return std::string(); }, ""},
    {"regular",
     [](const fs::path& d, const std::string& n) {
       std::ofstream(d / n) << "old bytes, a long line of them that the new file is shorter than......\n";
       fs::permissions(d / n, fs::perms(0640));
       return std::string();
     },
     ""},
    {"symlinkToRegular",
     [](const fs::path& d, const std::string& n) {
       std::ofstream(d / ("target-" + n)) << "old\n";
       fs::create_symlink("target-" + n, d / n);
       return std::string();
     },
     ""},
    {"danglingSymlink",
     [](const fs::path& d, const std::string& n) {
       fs::create_symlink("made-" + n, d / n);
       return std::string();
     },
     ""},
    {"symlinkChainIntoFolder",
     [](const fs::path& d, const std::string& n) {
       fs::create_directory(d / "inner");
       fs::create_symlink("inner/final-" + n, d / ("step-" + n));  // relative to its own folder
       fs::create_symlink("step-" + n, d / n);
       return std::string();
     },
     ""},
    {"symlinkLoop",
     [](const fs::path& d, const std::string& n) {
       fs::create_symlink("loop-" + n, d / n);
       fs::create_symlink(n, d / ("loop-" + n));
       return std::string();
     },
     "Too many levels of symbolic links"},
    {"folder",
     [](const fs::path& d, const std::string& n) {
       fs::create_directory(d / n);
       return std::string();
     },
     "a folder"},
    {"missingFolder", [](const fs::path&, const std::string&) { return std::string(); },
     "No such file or directory"},
    {"fifoNobodyReads",
     [](const fs::path& d, const std::string& n) {
       return ::mkfifo((d / n).c_str(), 0600) == 0 ? std::string()
                                                   : std::string("mkfifo: ") + std::strerror(errno);
     },
     "nobody reads the FIFO"},
    {"fifoRead",
     [](const fs::path& d, const std::string& n) {
       return ::mkfifo((d / n).c_str(), 0600) == 0 ? std::string()
                                                   : std::string("mkfifo: ") + std::strerror(errno);
     },
     ""},
    {"nullDevice", [](const fs::path& d, const std::string& n) { return MakeNull(d / n); }, ""},
    {"fullDevice", [](const fs::path& d, const std::string& n) { return MakeFull(d / n); },
     "No space left on device"},
    {"socket", [](const fs::path&, const std::string&) { return std::string(); }, "a socket"},
};

// Where in the command line the kind stands: the image file, or the C++ source beside its header.
enum class At { Out, CppSource };

class OutputKinds : public ImportTest, public ::testing::WithParamInterface<std::tuple<OutputKind, At>> {};

// A name of each kind at each place, beside outputs that are old files: written, or refused
// with every old file as it was, no new file and no hidden one left; a FIFO, device or socket
// stays what it was. The written bytes are those the same command writes into a new folder.
TEST_P(OutputKinds, WrittenWholeOrNothingChanges) {
  // Plain names, not a structured binding: the lambda below captures them, which clang 14 refuses.
  const OutputKind& kind = std::get<0>(GetParam());
  const At at = std::get<1>(GetParam());
  const std::string name = std::string(kind.kind == std::string("missingFolder") ? "no/such/" : "") +
                           (at == At::Out ? "o.mxi" : "half.cpp");
  auto argsFor = [&](const std::string& n) {
    std::vector<std::string> a = {"--blocks", "art.png"};
    if (at == At::Out)
      a.insert(a.end(), {"--out", n, "--cpp", "old"});
    else
      a.insert(a.end(), {"--out", "old.mxi", "--cpp", n.substr(0, n.size() - 4)});
    return a;
  };
  const std::vector<std::string> args = argsFor(name);
  // The prefix's header comes first: in a missing folder it is the one said.
  const std::string said =
      at == At::CppSource && name.find('/') != std::string::npos ? "no/such/half.h" : name;
  for (const fs::path& d : {dir_, dir_ / "ref"}) {
    fs::create_directories(d);
    WritePng(d / "art.png", Picture());
    for (const char* old : {"old.h", "old.cpp", "old.mxi", "half.h"})
      std::ofstream(d / old) << "the old " << old << "\n";
  }
  const std::string plain = at == At::Out ? "o.mxi" : "half.cpp";
  ASSERT_EQ(RunTool(dir_ / "ref", argsFor(plain)).code, 0);
  const std::string want = Slurp(dir_ / "ref" / plain);

  std::string why = kind.make(dir_, name);
  int socketFd = -1, readerFd = -1;
  if (kind.kind == std::string("socket") && !MakeSocket(Path(name), socketFd))
    why = std::string("socket: ") + std::strerror(errno);
  if (kind.kind == std::string("fifoRead")) readerFd = ::open(Path(name).c_str(), O_RDONLY | O_NONBLOCK);
  if (!why.empty()) GTEST_SKIP() << "left out: " << why;
  const auto before = Listing(dir_);
  const ToolRun run = Tool(args);
  const auto after = Listing(dir_);
  EXPECT_EQ(Hidden(after), "");
  if (*kind.fails) {
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "modexkit-import: " + said + ": cannot be written: " + kind.fails + "\n");
    EXPECT_EQ(after, before);
  } else {
    EXPECT_EQ(run.code, 0) << run.err;
    // Every other output is the new one.
    for (const char* other : {"old.h", "old.cpp", "old.mxi", "half.h"})
      if (fs::exists(dir_ / "ref" / other)) {
        EXPECT_EQ(Slurp(Path(other)), Slurp(dir_ / "ref" / other)) << other;
      }
    struct stat st {};
    ASSERT_EQ(::lstat(Path(name).c_str(), &st), 0);
    const std::string k = kind.kind;
    if (k == "fifoRead") {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      std::string got(want.size() + 16, '\0');
      const ssize_t n = ::read(readerFd, got.data(), got.size());
      got.resize(size_t(std::max<ssize_t>(n, 0)));
      EXPECT_EQ(got, want);
    } else if (k == "nullDevice") {
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    } else if (k == "missing" || k == "regular") {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(Slurp(Path(name)), want);
      const mode_t umask = ::umask(0);
      ::umask(umask);
      EXPECT_EQ(st.st_mode & 07777, k == "regular" ? 0640u : 0666u & ~umask) << "its permissions";
    } else {
      // A link stays the link it was; the name it ends at gets the bytes.
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(before.at(name), after.at(name));
      EXPECT_EQ(Slurp(Path(name)), want);
    }
  }
  if (socketFd >= 0) ::close(socketFd);
  if (readerFd >= 0) ::close(readerFd);
}

INSTANTIATE_TEST_SUITE_P(EveryKindAtEveryPlace, OutputKinds,
                         ::testing::Combine(::testing::ValuesIn(kOutputKinds),
                                            ::testing::Values(At::Out, At::CppSource)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).kind) +
                                  (std::get<1>(info.param) == At::Out ? "_out" : "_cppSource");
                         });

// ---- Every kind of input name --------------------------------------------------------------

struct InputKind {
  const char* kind;
  const char* says;  // empty: read
};

class InputKinds : public ImportTest, public ::testing::WithParamInterface<InputKind> {};

// Only regular files are read, through links; nothing is waited for: a FIFO with or without a
// writer, a device and a socket are refused at once.
TEST_P(InputKinds, OnlyFilesAreReadAndNothingWaits) {
  const std::string k = GetParam().kind;
  WritePng(Path("real.png"), Picture());
  std::string why;
  int fd = -1;
  if (k == "symlink") fs::create_symlink("real.png", Path("in.png"));
  if (k == "dangling") fs::create_symlink("none.png", Path("in.png"));
  if (k == "folder") fs::create_directory(Path("in.png"));
  if (k == "fifo" || k == "fifoWritten") {
    ASSERT_EQ(::mkfifo(Path("in.png").c_str(), 0600), 0);
  }
  if (k == "fifoWritten") {
    // A writer that stays: the FIFO holds a whole PNG and is never closed while the tool runs.
    const int reader = ::open(Path("in.png").c_str(), O_RDONLY | O_NONBLOCK);
    fd = ::open(Path("in.png").c_str(), O_WRONLY | O_NONBLOCK);
    const std::string png = Slurp(Path("real.png"));
    EXPECT_EQ(::write(fd, png.data(), png.size()), ssize_t(png.size()));
    ::close(reader);
  }
  if (k == "nullDevice") why = MakeNull(Path("in.png"));
  if (k == "socket" && !MakeSocket(Path("in.png"), fd)) why = std::string("socket: ") + std::strerror(errno);
  if (!why.empty()) GTEST_SKIP() << "left out: " << why;
  const ToolRun run = Tool({"--blocks", "in.png", "--out", "o.mxi"}, Seconds(10));
  if (fd >= 0) ::close(fd);
  if (*GetParam().says) {
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.err, std::string("modexkit-import: in.png: ") + GetParam().says + "\n");
    EXPECT_FALSE(fs::exists(Path("o.mxi")));
  } else {
    EXPECT_EQ(run.code, 0) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, InputKinds,
                         ::testing::Values(InputKind{"symlink", ""},
                                           InputKind{"dangling", "cannot be read: No such file or directory"},
                                           InputKind{"folder", "a folder, not a PNG file"},
                                           InputKind{"fifo", "a FIFO, not a PNG file"},
                                           InputKind{"fifoWritten", "a FIFO, not a PNG file"},
                                           InputKind{"nullDevice", "a character device, not a PNG file"},
                                           InputKind{"socket", "cannot be read: No such device or address"}),
                         [](const auto& info) { return std::string(info.param.kind); });

// ---- Standard output -----------------------------------------------------------------------

// The summary line that cannot be written is said on standard error and exits 1; the outputs,
// written before it, are whole. A null device takes it.
TEST_F(ImportTest, SummaryLineThatCannotBeWritten) {
  WritePng(Path("art.png"), Picture());
  struct Case {
    const char* name;
    ToolSetup setup;
    std::string why;  // the device's case is left out when not empty
    int code;
    const char* says;
  };
  const Case all[] = {
      {"closed", Closed(), "", 1,
       "modexkit-import: standard output: cannot be written: Bad file descriptor\n"},
      {"full", To(Path("full")), MakeFull(Path("full")), 1,
       "modexkit-import: standard output: cannot be written: No space left on device\n"},
      {"null", To(Path("null")), MakeNull(Path("null")), 0, ""},
  };
  ASSERT_EQ(RunTool(dir_, {"--blocks", "art.png", "--out", "ref.mxi"}).code, 0);
  for (const Case& c : all) {
    if (!c.why.empty()) {
      std::printf("the %s case left out: %s\n", c.name, c.why.c_str());
      continue;
    }
    fs::remove(Path("o.mxi"));
    const ToolRun run = Tool({"--blocks", "art.png", "--out", "o.mxi"}, c.setup);
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_EQ(run.err, c.says) << c.name;
    EXPECT_EQ(Slurp(Path("o.mxi")), Slurp(Path("ref.mxi"))) << c.name;
  }
}

}  // namespace
}  // namespace import_test
