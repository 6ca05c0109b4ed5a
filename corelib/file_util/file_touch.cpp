// Makes sure a regular file exists, creating it empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vlibc/file_util.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"

extern "C" int VLIBCFileTouch(const char *szPath) {
  if (!szPath) {
    VEXA_LOG("Bad parameters");
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  if (VLIBCFileIsRegular(szPath)) return 0;  // left as it is, times included
  // Non-blocking, so that a FIFO in the way fails instead of hanging.
  // No link followed in a shared directory such as /tmp: one planted there
  // is replaced by the new file.
  vexa::UniqueFd fd;
  if (vexa::in_shared_dir(szPath)) {
    fd.reset(vexa::create_fresh(szPath, 0666, O_WRONLY | O_NONBLOCK));
    if (!fd && errno == EEXIST) fd.reset(vexa::open_shared(szPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  } else {
    fd.reset(::open(szPath, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  }
  struct stat st{};
  if (fd && ::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode)) errno = EEXIST;
  if (!fd || !S_ISREG(st.st_mode)) {
    VEXA_LOG("file exist: %s, errno=%m", szPath);
    return -1;
  }
  return 0;
}
