// Makes sure a regular file exists, creating it empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vlibc/file_util.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"

extern "C" int VLIBCFileTouch(const char *szPath) {
  if (!szPath) {
    VEXA_LOG("Bad parameters");
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  if (VLIBCFileIsRegular(szPath)) return 0;  // left as it is, times included
  // Non-blocking, so that a FIFO in the way fails instead of hanging.
  vexa::UniqueFd fd(::open(szPath, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat st{};
  if (fd && ::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode)) errno = EEXIST;
  if (!fd || !S_ISREG(st.st_mode)) {
    VEXA_LOG("file exist: %s, errno=%m", szPath);
    return -1;
  }
  return 0;
}
