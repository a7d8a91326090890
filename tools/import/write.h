// modexkit-import's outputs: all of them whole, or none changed.
#pragma once
#include <string>
#include <vector>

namespace mxi {

struct Output {
  std::string name;  // as the user gave it, for messages
  std::string bytes;
};

// Writes every output or throws InputError naming the one that failed. A name that is a
// regular file, or none yet, gets a new file beside it, renamed over it only once every such
// file is whole; a FIFO or character device is written in place (opened without waiting: a FIFO
// nobody reads fails at once); a symbolic link is followed to the name it ends at. Folders,
// block devices and sockets are refused, and nothing but the new files is ever removed.
void WriteOutputs(const std::vector<Output>& outputs);

}  // namespace mxi
