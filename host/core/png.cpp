#include "png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "png_codec.h"

namespace modexkit::host {

namespace {
int failedWrites = 0;

}  // namespace

FILE* OpenOutput(const std::string& path, WriteMode mode, bool& regular) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK |
                    (mode == WriteMode::Replace ? O_TRUNC : O_EXCL | O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  // Non-blocking only for the opening: the writes wait for a slow reader as any tool's do.
  if (const int fl = ::fcntl(fd, F_GETFL); fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }
  struct stat st {};
  regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int saved = errno;
    ::close(fd);
    if (regular) ::unlink(path.c_str());
    errno = saved;
  }
  return f;
}

std::string WriteErrorText(const std::string& path, int error) {
  struct stat st {};
  if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
    return "nobody reads the FIFO";
  if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "a symbolic link (never written through)";
  if (error == EEXIST && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return "not a regular file (only those are replaced)";
  return WriteErrorText(error);
}

namespace {

// Encodes into the opened `f` and closes it; a regular file that failed is removed.
bool WriteOpened(FILE* f, bool regular, const std::string& path, int width, int height,
                 const std::vector<uint8_t>& rgb) {
  bool ok = EncodePng(f, width, height, rgb);
  int saved = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // A cut-off PNG must not stay behind looking like a picture; devices are not ours to remove.
  if (!ok && regular) ::unlink(path.c_str());
  errno = saved;
  return ok;
}

// The picture goes into a new hidden file in the same folder first, then takes the name.
bool WriteRenamedOver(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
    return false;
  }
  // Renaming needs only the folder's permission; a file the user may not write stays.
  if (exists && ::access(path.c_str(), W_OK) != 0) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // A short piece of the name keeps the hidden name within the file system's limit.
  const std::string base = path.substr(folder.size()).substr(0, 64);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    bool regular = false;
    FILE* f = OpenOutput(temp, WriteMode::CreateNew, regular);
    if (!f && errno == EEXIST) continue;
    if (!f) return false;
    if (exists) ::fchmod(::fileno(f), st.st_mode & 0777);  // the replaced file's permissions
    if (!WriteOpened(f, true, temp, width, height, rgb)) return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int saved = errno;
      ::unlink(temp.c_str());
      errno = saved;
      return false;
    }
    return true;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              WriteMode mode) {
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) {
    errno = EINVAL;
    return false;
  }
  if (mode == WriteMode::RenameOver) return WriteRenamedOver(path, width, height, rgb);
  bool regular = false;
  FILE* f = OpenOutput(path, mode, regular);
  if (!f) return false;
  return WriteOpened(f, regular, path, width, height, rgb);
}

bool WritePng(const std::string& path, const platform::scanout::Picture& picture, WriteMode mode) {
  return WritePng(path, picture.width, picture.height, picture.rgb, mode);
}

bool WriteScreenshot(const std::string& path, WriteMode mode) {
  return WritePng(path, platform::scanout::ScanOut(), mode);
}

void NoteFailedWrite() { ++failedWrites; }
int FailedWrites() { return failedWrites; }
void ResetFailedWrites() { failedWrites = 0; }

}  // namespace modexkit::host
