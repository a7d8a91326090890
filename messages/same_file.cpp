#include "messages_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace modexkit::host {

namespace {

namespace fs = std::filesystem;

}  // namespace

FileIdentity IdentifyFile(const std::string& name) {
  FileIdentity id;
  fs::path p = name;
  // As many hops as the kernel follows before it gives up (ELOOP).
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      id.exists = true;
      id.characterDevice = S_ISCHR(st.st_mode);
      id.dev = st.st_dev;
      id.ino = st.st_ino;
      return id;
    }
    // Writing through a dangling link makes the file it points to.
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  id.path = ((ec ? absolute.parent_path() : folder) / absolute.filename()).lexically_normal().string();
  return id;
}

bool SameFile(const FileIdentity& x, const FileIdentity& y) {
  if (x.exists != y.exists) return false;
  if (x.exists) return !x.characterDevice && x.dev == y.dev && x.ino == y.ino;
  return x.path == y.path;
}

}  // namespace modexkit::host
