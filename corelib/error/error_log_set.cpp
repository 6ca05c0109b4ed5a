// Appends one line to a plain-text diagnostic log.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"

extern "C" int VLIBCErrLogSet(const char *szPath, const char *szText) {
  VEXA_CHECK(szPath && szText, -1);
  // O_APPEND puts each write at the current end of the file; a missing log is created with mode
  // 0666 less the umask.
  vexa::UniqueFd fd(::open(szPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  // Each call adds exactly one line break after szText.
  if (!vexa::write_all(fd.get(), szText, std::strlen(szText)) ||
      !vexa::write_all(fd.get(), "\n", 1)) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  (void)::fsync(fd.get());
  return 0;
}
