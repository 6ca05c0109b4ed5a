// The one owner of private scratch files.
//
// A scratch file lives in /tmp, which every user can write to, so it never
// has a fixed name: ScratchFile creates "/tmp/<stem>XXXXXX" exclusively
// (mkostemp: O_EXCL, mode 0600, a name nobody can guess or plant a link at
// beforehand) and removes it when the owner goes. A shell command may write
// to it by name (`cmd > path`): the sticky /tmp keeps other users from
// replacing the file in between.
#pragma once

#include <string>
#include <string_view>

#include "corelib/internal/fd.h"

namespace vexa {

class ScratchFile {
 public:
  // "/tmp/<stem>XXXXXX"; ok() tells whether it was created.
  explicit ScratchFile(std::string_view stem);
  ~ScratchFile() { remove(); }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  bool ok() const { return created_; }
  const char *path() const { return path_.c_str(); }
  // The descriptor (read-write) while it is open.
  int fd() const { return fd_.get(); }
  // Closes the descriptor; the file stays until remove() or destruction.
  bool close() { return fd_.close(); }
  // Removes the file now.
  void remove();

 private:
  std::string path_;
  UniqueFd fd_;
  bool created_ = false;
};

}  // namespace vexa
