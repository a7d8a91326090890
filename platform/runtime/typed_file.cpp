/*
 * Gives record-based file access over POSIX descriptors and reports errors through the global
 * InOutRes. Assign stores the name, Reset or Rewrite opens it and fixes the record size that later
 * transfers and positions count in, and Close releases the handle. A pending error does not stop
 * later operations; it stays until IOResult reads and clears it.
 */
#include "modexkit/platform/typed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace modexkit::platform {

uint16_t InOutRes = 0;

namespace {

void Fail(uint16_t code) {
  // The first error is kept, so a follow-up failure cannot hide its cause.
  if (InOutRes == 0) InOutRes = code;
}

// Host errors in the operating system's numbers; `fallback` for those it has no word for.
uint16_t FromErrno(int e, uint16_t fallback) {
  switch (e) {
    case ENOENT:
      return io::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return io::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return io::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBADF:
    case ENXIO:  // a FIFO that nobody reads, a device node without its device
    case ENODEV:
      return io::kAccessDenied;
    default:
      return fallback;
  }
}

bool CheckOpen(const FileRec& f) {
  if (f.IsOpen()) return true;
  Fail(io::kFileNotOpen);
  return false;
}

// ENOENT does not tell a missing file from a missing folder, so Open asks here: for "a/b.dat" it
// tests "a". A name without a slash lies in the current folder.
bool ParentExists(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  struct stat st;
  return ::stat(slash == 0 ? "/" : name.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CloseHandle(FileRec& f) {
  if (f.Handle >= 0) ::close(f.Handle);
  f.Handle = -1;
}

// Nothing waits for a peer: the opening is non-blocking, and a FIFO or socket (which would
// need one to read or write) is refused as a folder is; a device keeps its non-blocking reads.
void Open(FileRec& f, uint16_t recSize, int flags) {
  if (!f.Assigned) {
    Fail(io::kFileNotAssigned);
    return;
  }
  // A record that is still open is closed first, so if the new opening fails it ends up closed.
  CloseHandle(f);
  // Record size 0 becomes 1, because the transfer and position functions divide by it.
  f.RecSize = recSize == 0 ? 1 : recSize;
  int fd = ::open(f.Name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    const int e = errno;
    Fail(e == ENOENT && !ParentExists(f.Name) ? io::kPathNotFound : FromErrno(e, io::kFileNotFound));
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    Fail(io::kAccessDenied);
    return;
  }
  f.Handle = fd;
}

}  // namespace

FileRec::~FileRec() { CloseHandle(*this); }

uint16_t IOResult() {
  uint16_t r = InOutRes;
  InOutRes = 0;
  return r;
}

void Assign(FileRec& f, std::string_view name) {
  f.Name.assign(name);
  f.Assigned = true;
}

void Reset(FileRec& f, uint16_t recSize, OpenAccess access) {
  int flags = access == OpenAccess::kRead ? O_RDONLY : access == OpenAccess::kWrite ? O_WRONLY : O_RDWR;
  Open(f, recSize, flags);
}

void Rewrite(FileRec& f, uint16_t recSize) { Open(f, recSize, O_RDWR | O_CREAT | O_TRUNC); }

// Counts whole records only. With 128-byte records and 300 bytes taken, written receives 2;
// without written, a count of 3 or more is a write error. After a host error written stays 0, even
// if earlier bytes went out.
void BlockWrite(FileRec& f, const void* buf, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  if (!CheckOpen(f)) return;
  const size_t want = size_t(count) * f.RecSize;
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::write(f.Handle, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC && errno != EFBIG && errno != EDQUOT && errno != EAGAIN &&
        errno != EWOULDBLOCK) {
      Fail(FromErrno(errno, io::kDiskWriteError));
      return;
    }
    // A full disk, or a device that takes nothing now: fewer bytes, not an error.
    if (n <= 0) break;
    done += size_t(n);
  }
  const uint32_t records = uint32_t(done / f.RecSize);
  if (written) {
    *written = records;
  } else if (records < count) {
    Fail(io::kDiskWriteError);
  }
}

// Loops over short reads until the request is filled, the file ends or a device has nothing more.
// A partial record at the end is in buf but not in the count.
void BlockRead(FileRec& f, void* buf, uint32_t count, uint32_t* got) {
  if (got) *got = 0;
  if (!CheckOpen(f)) return;
  const size_t want = size_t(count) * f.RecSize;
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::read(f.Handle, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // a device with nothing to give now
    if (n < 0) {
      Fail(FromErrno(errno, io::kDiskReadError));
      return;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  const uint32_t records = uint32_t(done / f.RecSize);
  if (got) {
    *got = records;
  } else if (records < count) {
    Fail(io::kDiskReadError);
  }
}

void Seek(FileRec& f, int32_t pos) {
  if (!CheckOpen(f)) return;
  // The position is widened to off_t before multiplying, so large record offsets are not computed
  // in 32 bits.
  if (pos < 0 || ::lseek(f.Handle, off_t(pos) * f.RecSize, SEEK_SET) < 0) Fail(io::kSeekError);
}

int32_t FilePos(FileRec& f) {
  if (!CheckOpen(f)) return 0;
  off_t at = ::lseek(f.Handle, 0, SEEK_CUR);
  if (at < 0) {
    Fail(io::kSeekError);
    return 0;
  }
  // A position inside a record rounds down to that record's number.
  return int32_t(at / f.RecSize);
}

int32_t FileSize(FileRec& f) {
  if (!CheckOpen(f)) return 0;
  struct stat st;
  if (::fstat(f.Handle, &st) != 0) {
    Fail(FromErrno(errno, io::kDiskReadError));
    return 0;
  }
  // Devices have no length to divide, so they report 0 without an error.
  return S_ISREG(st.st_mode) ? int32_t(st.st_size / f.RecSize) : 0;
}

// Cuts the file at the current position, so Seek chooses the new length. Anything but a regular
// file is left alone without an error.
void Truncate(FileRec& f) {
  if (!CheckOpen(f)) return;
  struct stat st;
  if (::fstat(f.Handle, &st) != 0 || !S_ISREG(st.st_mode)) return;
  off_t at = ::lseek(f.Handle, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(f.Handle, at) != 0) Fail(FromErrno(errno, io::kDiskWriteError));
}

void Close(FileRec& f) {
  if (!CheckOpen(f)) return;
  if (::close(f.Handle) != 0 && errno != EINTR) Fail(FromErrno(errno, io::kDiskWriteError));
  // The handle is dropped even when close reports an error, so the destructor does not close the
  // same number again.
  f.Handle = -1;
}

}  // namespace modexkit::platform
