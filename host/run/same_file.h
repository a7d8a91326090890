// Whether two names given by the user would write into one file.
#pragma once
#include <sys/types.h>

#include <string>

namespace modexkit::host {

// What a name refers to: for a file that exists, its device and inode (through links, hard
// links and any spelling); for a name still to be made, the real path of its folder and its
// name, where a dangling link counts as the name it points to.
struct FileIdentity {
  bool exists = false;
  bool characterDevice = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
};
FileIdentity IdentifyFile(const std::string& name);

// Character devices (/dev/null, a terminal) hold nothing to lose and are never the same file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace modexkit::host
