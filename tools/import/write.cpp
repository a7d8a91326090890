#include "write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "import.h"

namespace mxi {

namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& why) {
  throw InputError(name + ": cannot be written: " + why);
}

// The name a link chain ends at (the name itself when it is no link); false with errno set.
bool FinalName(const std::string& name, std::string& final) {
  final = name;
  // As many hops as the kernel follows before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(final.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(final.c_str(), target.data(), target.size());
    if (n < 0) return false;
    target.resize(size_t(n));
    const size_t slash = final.rfind('/');
    final =
        target.front() == '/' || slash == std::string::npos ? target : final.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

struct Prepared {
  const Output* out = nullptr;
  std::string final, temp;  // temp: the new file to rename over `final`
  int fd = -1;              // a FIFO or device, written in place
};

// Removes what was made and closes what was opened, unless the outputs were written.
struct Cleanup {
  std::vector<Prepared> items;
  ~Cleanup() {
    for (Prepared& p : items) {
      if (!p.temp.empty()) ::unlink(p.temp.c_str());
      if (p.fd >= 0) ::close(p.fd);
    }
  }
};

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void Prepare(Prepared& p) {
  const std::string& name = p.out->name;
  if (!FinalName(name, p.final)) Fail(name, std::strerror(errno));
  struct stat st {};
  const bool exists = ::lstat(p.final.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(name, std::strerror(errno));
  if (exists && S_ISDIR(st.st_mode)) Fail(name, "a folder");
  if (exists && (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)))
    Fail(name, S_ISBLK(st.st_mode) ? "a block device (never written)" : "a socket");
  if (exists && !S_ISREG(st.st_mode)) {
    // Non-blocking only for the opening: the writes wait for a slow reader as any tool's do.
    p.fd = ::open(p.final.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (p.fd < 0)
      Fail(name, errno == ENXIO && S_ISFIFO(st.st_mode) ? "nobody reads the FIFO" : std::strerror(errno));
    const int flags = ::fcntl(p.fd, F_GETFL);
    if (flags == -1 || ::fcntl(p.fd, F_SETFL, flags & ~O_NONBLOCK) == -1) Fail(name, std::strerror(errno));
    return;
  }
  // Renaming needs only the folder's permission; a file the user may not write stays as it is.
  if (exists && ::access(p.final.c_str(), W_OK) != 0) Fail(name, std::strerror(errno));
  const size_t slash = p.final.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : p.final.substr(0, slash + 1);
  // A short piece of the name keeps the hidden name within the file system's limit.
  std::string temp = folder + "." + p.final.substr(folder.size()).substr(0, 64) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(name, std::strerror(errno));
  p.temp = temp;
  // The replaced file's permissions, or those a new file gets.
  const bool ok =
      ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode()) == 0 && WriteAll(fd, p.out->bytes);
  const int error = errno;
  if (::close(fd) != 0 || !ok) Fail(name, std::strerror(ok ? errno : error));
}

}  // namespace

void WriteOutputs(const std::vector<Output>& outputs) {
  Cleanup c;
  c.items.resize(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    c.items[i].out = &outputs[i];
    Prepare(c.items[i]);
  }
  // What cannot be taken back goes first: a FIFO's reader or a device sees the bytes only
  // when every new file is whole, and a failure there still leaves the files as they were.
  for (Prepared& p : c.items) {
    if (p.fd < 0) continue;
    const bool ok = WriteAll(p.fd, p.out->bytes);
    const int error = errno;
    const int closed = ::close(p.fd);
    p.fd = -1;
    if (!ok || closed != 0) Fail(p.out->name, std::strerror(ok ? errno : error));
  }
  for (Prepared& p : c.items) {
    if (p.temp.empty()) continue;
    if (::rename(p.temp.c_str(), p.final.c_str()) != 0) Fail(p.out->name, std::strerror(errno));
    p.temp.clear();
  }
}

}  // namespace mxi
