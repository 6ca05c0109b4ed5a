// The updater's run lock (updater/internal/run_lock.h).
#include "updater/internal/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vlibc/lock.h>

namespace updt {

RunLock::Result RunLock::take() {
  // The core library's lock directory, made safe (a link there replaced).
  if (VLIBCFileLockCheckDir() != 0) return Result::kFailed;
  struct stat st;
  if (::lstat(UPDT_RUN_LOCK_FILE, &st) == 0 && !S_ISREG(st.st_mode)) {
    (void)::unlink(UPDT_RUN_LOCK_FILE);  // a link or the like: replaced, never followed
  }
  fd_.reset(::open(UPDT_RUN_LOCK_FILE, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   0644));
  if (!fd_) return Result::kFailed;
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return Result::kTaken;
  Result r = errno == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
  fd_.reset();
  return r;
}

}  // namespace updt
