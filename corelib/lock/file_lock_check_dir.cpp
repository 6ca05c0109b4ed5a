// Makes sure the lock directory and every lock file exist.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/lock_table.h"

namespace {

// /tmp/lock must be a real directory: a link planted in /tmp at that name
// (or a file) is removed, never followed, and the directory made afresh.
bool lock_dir_ready() {
  struct stat st{};
  if (::lstat(vexa::lock::kLockDir, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (::unlink(vexa::lock::kLockDir) != 0) return false;
  }
  // Created private first, then opened up, whatever the umask is.
  return ::mkdir(vexa::lock::kLockDir, 0700) == 0 && ::chmod(vexa::lock::kLockDir, 0755) == 0;
}

}  // namespace

extern "C" int VLIBCFileLockCheckDir(void) {
  if (!lock_dir_ready()) {
    VEXA_ERR(ERR_LOCK_DIR);
    return -1;
  }
  for (const auto &e : vexa::lock::table()) {
    struct stat st{};
    if (::lstat(e.path, &st) == 0) {
      if (S_ISREG(st.st_mode)) continue;
      // A link (dangling or not), a FIFO or the like: replaced, never followed.
      if (!S_ISDIR(st.st_mode)) (void)::unlink(e.path);
    }
    // Non-blocking, so that a FIFO put in the way meanwhile fails instead of hanging.
    vexa::UniqueFd fd(::open(e.path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
      VEXA_ERR(ERR_FILE_OPEN);
      return -1;
    }
  }
  return 0;
}
