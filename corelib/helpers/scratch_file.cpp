// Private scratch files in /tmp: unique names, created exclusively, removed when done.
#include "corelib/internal/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace vexa {

ScratchFile::ScratchFile(std::string_view stem) {
  std::string templ = "/tmp/" + std::string(stem) + "XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd_) return;
  path_ = name.data();
  created_ = true;
}

void ScratchFile::remove() {
  fd_.reset();
  if (created_) {
    (void)::unlink(path_.c_str());
    created_ = false;
  }
}

}  // namespace vexa
