// Every kind of name an opening can meet, made in a scratch folder: a regular file, a FIFO with
// nobody at the other end and one with a peer, a folder, a device node, a socket, links to a
// regular file, a FIFO and nothing, a missing name and a name in a missing folder. And the
// host devices the tests lean on, checked to be those devices before use.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices.h"

namespace file_kinds {

namespace fs = std::filesystem;

using devices::Device;
using devices::kFull;
using devices::kNull;
using devices::kZero;
using devices::NotTheDevice;

// Skips the test, saying why, when the device is not what its name says.
#define REQUIRE_DEVICE(d)                                                    \
  if (const std::string why_ = file_kinds::NotTheDevice(d); !why_.empty()) { \
    GTEST_SKIP() << why_;                                                    \
  }

enum class Kind {
  kRegular,
  kFifo,          // nobody at the other end
  kFifoWithPeer,  // a reader and a writer hold it open
  kFolder,
  kDevice,  // a node made here for /dev/zero's numbers (or /dev/zero itself without the right to)
  kSocket,
  kLinkToRegular,
  kLinkToFifo,
  kDanglingLink,
  kMissing,
  kInMissingFolder,
};
inline constexpr Kind kAllKinds[] = {Kind::kRegular,       Kind::kFifo,           Kind::kFifoWithPeer,
                                     Kind::kFolder,        Kind::kDevice,         Kind::kSocket,
                                     Kind::kLinkToRegular, Kind::kLinkToFifo,     Kind::kDanglingLink,
                                     Kind::kMissing,       Kind::kInMissingFolder};

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::kRegular:
      return "regular file";
    case Kind::kFifo:
      return "FIFO without a peer";
    case Kind::kFifoWithPeer:
      return "FIFO with a peer";
    case Kind::kFolder:
      return "folder";
    case Kind::kDevice:
      return "device node";
    case Kind::kSocket:
      return "socket";
    case Kind::kLinkToRegular:
      return "link to a regular file";
    case Kind::kLinkToFifo:
      return "link to a FIFO";
    case Kind::kDanglingLink:
      return "dangling link";
    case Kind::kMissing:
      return "missing";
    case Kind::kInMissingFolder:
      return "in a missing folder";
  }
  return "?";
}

inline std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Makes the names in a folder; the descriptors that keep peers and sockets alive close with it.
class Maker {
 public:
  explicit Maker(fs::path dir) : dir_(std::move(dir)) {}
  ~Maker() {
    for (int fd : fds_) ::close(fd);
  }
  Maker(const Maker&) = delete;
  Maker& operator=(const Maker&) = delete;

  // The name of kind `k` called `base`; a regular file (also behind a link) holds `content`.
  std::string Make(Kind k, const std::string& base, const std::vector<uint8_t>& content = {1, 2, 3}) {
    const fs::path p = dir_ / base;
    switch (k) {
      case Kind::kRegular:
        WriteAll(p, content);
        break;
      case Kind::kFifo:
        EXPECT_EQ(::mkfifo(p.c_str(), 0666), 0) << p;
        break;
      case Kind::kFifoWithPeer: {
        EXPECT_EQ(::mkfifo(p.c_str(), 0666), 0) << p;
        const int reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        EXPECT_GE(writer, 0);
        fds_.push_back(reader);
        fds_.push_back(writer);
        break;
      }
      case Kind::kFolder:
        fs::create_directory(p);
        break;
      case Kind::kDevice:
        if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(kZero.major, kZero.minor)) != 0) {
          EXPECT_EQ(NotTheDevice(kZero), "")
              << "no right to make a device node, and no /dev/zero to use instead";
          return kZero.path;
        }
        break;
      case Kind::kSocket: {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        EXPECT_LT(p.native().size(), sizeof a.sun_path) << "scratch folder too deep for a socket name";
        std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(s, 1), 0);
        fds_.push_back(s);
        break;
      }
      case Kind::kLinkToRegular:
        WriteAll(dir_ / (base + ".target"), content);
        fs::create_symlink(base + ".target", p);
        break;
      case Kind::kLinkToFifo:
        EXPECT_EQ(::mkfifo((dir_ / (base + ".target")).c_str(), 0666), 0);
        fs::create_symlink(base + ".target", p);
        break;
      case Kind::kDanglingLink:
        fs::create_symlink(base + ".target", p);
        break;
      case Kind::kMissing:
        break;
      case Kind::kInMissingFolder:
        return (dir_ / "no-such-folder" / base).string();
    }
    return p.string();
  }

  // What the name is now, by lstat's file type (0 when nothing is there).
  static mode_t TypeOf(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }

 private:
  fs::path dir_;
  std::vector<int> fds_;
};

// Ends the test program if an opening waits: a test that hangs would say nothing.
class NoWaiting {
 public:
  explicit NoWaiting(unsigned seconds = 20) { ::alarm(seconds); }
  ~NoWaiting() { ::alarm(0); }
  NoWaiting(const NoWaiting&) = delete;
  NoWaiting& operator=(const NoWaiting&) = delete;
};

// A fresh scratch folder, the current folder while it lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "q7-kinds-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    dir_ = tmpl;
    saved_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~ScratchFolder() {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Dir() const { return dir_; }
  fs::path Path(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_, saved_;
};

}  // namespace file_kinds
