/*
 * Encodes 8-bit RGB pictures to PNG through libpng and reads them back. WritePng checks the size,
 * then either encodes straight into a file from OpenOutput or, for RenameOver, lets
 * WriteRenamedOver fill a temporary file and rename it. Both routes end in WriteOpened, which
 * closes the stream and removes a failed regular file. Errors travel as false plus errno, so
 * cleanup saves errno first; WriteErrorText later turns it into words. The count of failed writes
 * is separate: callers raise it themselves through NoteFailedWrite.
 */
#include "host/outputs/png.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int failedWrites = 0;

// libpng's own handlers print to standard error; the caller says what failed, in one line.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Encodes the picture into `f`; false with errno telling why.
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also reached when png itself is null; libpng's destroy call accepts that.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = ENOMEM;
    return false;
  }
  // An error in any libpng call below jumps back here through PngFailed. libpng may fail without a
  // system error, so an errno of 0 becomes EIO.
  if (setjmp(png_jmpbuf(png))) {
    const int saved = errno;
    png_destroy_write_struct(&png, &info);
    errno = saved != 0 ? saved : EIO;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * size_t(width) * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushing pushes out stdio's buffered bytes, so a full disk shows here while errno still tells
  // why.
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

// Outside Replace, O_EXCL makes any existing name fail with EEXIST. O_NONBLOCK makes opening a
// FIFO without a reader fail with ENXIO instead of hanging. `regular` tells the caller whether a
// failed file may be removed.
FILE* OpenOutput(const std::string& path, WriteMode mode, bool& regular) {
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (mode == WriteMode::Replace ? O_TRUNC : O_EXCL | O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  // Non-blocking only for the opening: the writes wait for a slow reader as any tool's do.
  if (const int fl = ::fcntl(fd, F_GETFL); fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }
  struct stat st{};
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

// The path is looked at again, so the special wording appears only if it still names that kind of
// file; otherwise the plain error text is used.
std::string WriteErrorText(const std::string& path, int error) {
  struct stat st{};
  if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return "nobody reads the FIFO";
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
  // fclose can report a late write error, but the first failure's errno wins.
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
  struct stat st{};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    // These codes match the cases WriteErrorText puts into words.
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
    return false;
  }
  // Renaming needs only the folder's permission; a file the user may not write stays.
  if (exists && ::access(path.c_str(), W_OK) != 0) return false;
  const size_t slash = path.rfind('/');
  // For "shots/a.png" the folder is "shots/" and the temporary name "shots/.a.png.<pid>-0.part".
  // Staying in one folder keeps the rename within one file system, where it replaces the old file
  // in one step.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // A short piece of the name keeps the hidden name within the file system's limit.
  const std::string base = path.substr(folder.size()).substr(0, 64);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    bool regular = false;
    FILE* f = OpenOutput(temp, WriteMode::CreateNew, regular);
    // A name already taken is passed over; the counter has moved on, so the next attempt differs.
    if (!f && errno == EEXIST) continue;
    if (!f) return false;
    if (exists) ::fchmod(::fileno(f), st.st_mode & 0777);  // the replaced file's permissions
    // `true` because O_EXCL has just created this file, so it may be removed. The file at `path`
    // is still untouched if encoding fails.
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
  // Multiplying as size_t avoids int overflow. A 320x200 picture needs 192000 bytes; extra bytes
  // are ignored.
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

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // libpng's default error handler jumps here. `f` closes itself on every return, but width,
  // height and rgb may already have changed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  // These conversions bring the rows to 8-bit RGB; png_read_update_info must follow them so that
  // the row size below describes the converted rows.
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  // Rows are read into width * 3 bytes each, so any other row size is refused before it could
  // overrun the buffer.
  if (png_get_rowbytes(png, info) != size_t(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  rgb.assign(size_t(width) * size_t(height) * 3, 0);
  for (int y = 0; y < height; ++y) png_read_row(png, &rgb[size_t(y) * size_t(width) * 3], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WriteScreenshot(const std::string& path, WriteMode mode) {
  return WritePng(path, platform::scanout::ScanOut(), mode);
}

std::string WriteErrorText(int error) { return error == ENOMEM ? "not enough memory" : std::strerror(error); }

void NoteFailedWrite() { ++failedWrites; }
int FailedWrites() { return failedWrites; }
void ResetFailedWrites() { failedWrites = 0; }

}  // namespace host
