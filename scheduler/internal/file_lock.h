// An exclusive flock(2) on a lock file for the scheduler's own files, held
// for the lifetime of the object. The lock files live in /tmp/lock/ (when it
// is not a directory, the core library's lock-directory check makes it one)
// and are opened without following a symbolic link.
#pragma once

#include "corelib/internal/fd.h"

namespace vexa::sched {

// Serialises every writer of the task store (both copies and the task lines
// of the crontab).
inline constexpr const char *kTaskStoreLock = "/tmp/lock/lock_scheduled_tasks";
// Serialises every writer of /etc/power_sched.conf.
inline constexpr const char *kPowerSchedLock = "/tmp/lock/lock_power_sched";

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock();

  // Waits for the lock. False with ERR_LOCK_FAILED (or the lock directory's
  // error) recorded.
  bool take(const char *path);

 private:
  UniqueFd fd_;
};

}  // namespace vexa::sched
