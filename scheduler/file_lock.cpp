// The scheduler's exclusive lock files.
#include "scheduler/internal/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/lock_table.h"

namespace vexa::sched {

bool FileLock::take(const char *path) {
  // The lock directory must be a real directory (a link planted in /tmp at
  // its name is never followed): the core library's check makes it one when
  // it is not. The core library's own lock files are not needed here.
  struct stat st {};
  if ((::lstat(lock::kLockDir, &st) != 0 || !S_ISDIR(st.st_mode)) && VLIBCFileLockCheckDir() != 0)
    return false;
  UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    VEXA_ERR(ERR_LOCK_FAILED);
    return false;
  }
  int r;
  do {
    r = ::flock(fd.get(), LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    VEXA_ERR(ERR_LOCK_FAILED);
    return false;
  }
  fd_ = std::move(fd);
  return true;
}

FileLock::~FileLock() {
  if (fd_) (void)::flock(fd_.get(), LOCK_UN);
}

}  // namespace vexa::sched
