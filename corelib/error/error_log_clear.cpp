// Empties a plain-text diagnostic log, creating it when missing.
#include <fcntl.h>
#include <unistd.h>

#include "corelib/internal/fd.h"
#include <vlibc/error.h>

extern "C" void VLIBCErrLogClear(const char *szPath) {
  if (!szPath) return;
  vexa::UniqueFd fd(::open(szPath, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
  if (fd) (void)::fsync(fd.get());
}
