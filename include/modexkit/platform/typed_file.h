/// \file
/// The runtime's untyped files on the host's real files: a file record is assigned a name,
/// opened with a record size, moved through by records, and closed. Operations raise nothing:
/// a failure leaves its code for IOResult, which reading clears.
///
/// Nothing waits for a peer: an opening takes regular files and devices (/dev/null, /dev/zero,
/// a terminal) at once and refuses a FIFO or a socket with error 5, as it refuses a folder,
/// whether or not anyone is at the other end. A device is read and written without waiting:
/// what it cannot give or take now makes a short count.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

/// I/O result codes, the runtime's usual numbers.
namespace io {
constexpr uint16_t kOk = 0;                 ///< no error
constexpr uint16_t kFileNotFound = 2;       ///< the file does not exist
constexpr uint16_t kPathNotFound = 3;       ///< the folder of the file does not exist
constexpr uint16_t kTooManyOpenFiles = 4;   ///< no file handle left
constexpr uint16_t kAccessDenied = 5;       ///< not permitted, or the name is a folder, a FIFO or a socket
constexpr uint16_t kSeekError = 25;         ///< a negative or unreachable position
constexpr uint16_t kDiskReadError = 100;    ///< a read failed or, without a count, came back short
constexpr uint16_t kDiskWriteError = 101;   ///< a write failed or, without a count, stored less (disk full)
constexpr uint16_t kFileNotAssigned = 102;  ///< opening a record that has no name
constexpr uint16_t kFileNotOpen = 103;      ///< an operation on a record that is not open
}  // namespace io

/// How Reset opens an existing file.
enum class OpenAccess : uint8_t {
  kRead = 0,      ///< reading only
  kWrite = 1,     ///< writing only
  kReadWrite = 2  ///< reading and writing
};

/// A file record: the name a file is assigned and, while open, its host descriptor and record size.
struct FileRec {
  int Handle = -1;         ///< host descriptor while open
  bool Assigned = false;   ///< a name has been given by Assign
  uint16_t RecSize = 128;  ///< bytes per record, set at opening (0 counts as 1)
  std::string Name;        ///< the host file name

  /// True while the record has a host descriptor.
  /// @return true while open
  bool IsOpen() const { return Handle >= 0; }
  /// An unassigned, closed record.
  FileRec() = default;
  FileRec(const FileRec&) = delete;             ///< One descriptor per record: not copied.
  FileRec& operator=(const FileRec&) = delete;  ///< One descriptor per record: not copied.
  /// Closes the host descriptor, if open, without reporting anything.
  ~FileRec();
};

/// The pending result; the first failure is kept until IOResult reads it.
extern uint16_t InOutRes;

/// Returns the pending result and clears it.
/// @return the first io:: code since the last call, io::kOk for none
uint16_t IOResult();

/// Gives the record a name (an open record is not closed by this, as in the runtime).
/// @param f the file record
/// @param name the host file name
void Assign(FileRec& f, std::string_view name);
/// Opens the existing file; an open record is closed first.
/// @param f an assigned file record
/// @param recSize bytes per record
/// @param access reading, writing or both
void Reset(FileRec& f, uint16_t recSize = 128, OpenAccess access = OpenAccess::kReadWrite);
/// Creates the file, or empties an existing one, for reading and writing.
/// @param f an assigned file record
/// @param recSize bytes per record
void Rewrite(FileRec& f, uint16_t recSize = 128);
/// Writes `count` records. With `written`, a short write is reported there (a full disk);
/// without it, a short write is I/O error 101.
/// @param f an open file record
/// @param buf the bytes to write
/// @param count records to write
/// @param written receives the records written, or nullptr
void BlockWrite(FileRec& f, const void* buf, uint32_t count, uint32_t* written = nullptr);
/// Reads up to `count` records. With `got`, fewer at the end of the file is no error; without
/// it, a short read is I/O error 100.
/// @param f an open file record
/// @param buf receives the records
/// @param count records to read
/// @param got receives the records read, or nullptr
void BlockRead(FileRec& f, void* buf, uint32_t count, uint32_t* got = nullptr);
/// Moves to record `pos`; positions past the end are allowed, the file grows when written there.
/// @param f an open file record
/// @param pos record number, from 0
void Seek(FileRec& f, int32_t pos);
/// The current position in records.
/// @param f an open file record
/// @return the position in records
int32_t FilePos(FileRec& f);
/// The size in whole records (0 for a device).
/// @param f an open file record
/// @return the size in whole records
int32_t FileSize(FileRec& f);
/// Cuts the file at the current position (a device has nothing to cut and reports success).
/// @param f an open file record
void Truncate(FileRec& f);
/// Closes the file; closing a record that is not open is I/O error 103.
/// @param f the file record
void Close(FileRec& f);

}  // namespace modexkit::platform
