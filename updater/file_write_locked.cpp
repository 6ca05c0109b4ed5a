// Writes a short report at the start of a shared file under an exclusive flock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"
#include "updater/report.h"

namespace {

constexpr int kLockRetries = 20;
constexpr useconds_t kLockRetryDelayUs = 337;

bool lock_file(int fd, bool wait) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (!wait) return false;
  for (int i = 0; i < kLockRetries; ++i) {
    ::usleep(kLockRetryDelayUs);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int UPDTFileWriteLocked(const char *szPath, const char *szText, int blWait) {
  if (!szPath || !szText) return UPDT_WRITE_OPEN;
  // Opened for writing in place: a reader may hold the file open, and the
  // report is never truncated, so bytes of a longer earlier report stay.
  // The file lies in /tmp: a link planted at its name is never followed
  // but replaced by a new file.
  vexa::UniqueFd fd(vexa::open_shared(szPath, O_RDWR | O_CLOEXEC));
  if (!fd) fd.reset(vexa::create_fresh(szPath, 0666));
  if (!fd) return UPDT_WRITE_OPEN;
  if (!lock_file(fd.get(), blWait != 0)) return UPDT_WRITE_LOCK;
  bool ok = vexa::write_all(fd.get(), szText, std::strlen(szText));
  (void)::flock(fd.get(), LOCK_UN);
  return ok ? UPDT_WRITE_OK : UPDT_WRITE_FAIL;
}
