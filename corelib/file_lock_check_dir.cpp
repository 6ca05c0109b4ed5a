// Makes sure the lock directory and every lock file exist.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/lock_table.h"

extern "C" int VLIBCFileLockCheckDir(void) {
  struct stat st{};
  if (::stat(vexa::lock::kLockDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Created private first, then opened up, whatever the umask is.
    if (::mkdir(vexa::lock::kLockDir, 0700) != 0 || ::chmod(vexa::lock::kLockDir, 0755) != 0) {
      VEXA_ERR(ERR_LOCK_DIR);
      return -1;
    }
  }
  for (const auto &e : vexa::lock::table()) {
    if (::stat(e.path, &st) == 0 && S_ISREG(st.st_mode)) continue;
    // Non-blocking, so that a FIFO in the way fails instead of hanging.
    vexa::UniqueFd fd(::open(e.path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
      VEXA_ERR(ERR_FILE_OPEN);
      return -1;
    }
  }
  return 0;
}
