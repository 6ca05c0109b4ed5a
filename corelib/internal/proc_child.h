// Shared pieces of the process-execution operations: the SIGCHLD guard that
// makes a child waitable, the detach steps run in a child before it executes
// another program, the exit code of a wait status, and the process-listing
// command. Children are owned (and waited for) by vexa::Child (child.h).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "corelib/internal/child.h"

namespace vexa::proc {

// Lists every process as one line: its identifier, a blank, its command line.
// (The appliance's own ps has an option for this; this form works with the
// procps and busybox-desktop ps alike.)
inline constexpr const char *kPsList = "/bin/ps -e -ww -o pid= -o args=";

// Makes children waitable for the lifetime of the guard: if the current
// SIGCHLD action carries SA_NOCLDWAIT, the same action is installed without
// it, and the flag is set again on the then current action at the end. The
// handler itself is left alone.
class SigchldWaitGuard {
 public:
  SigchldWaitGuard() {
    struct sigaction cur {};
    if (::sigaction(SIGCHLD, nullptr, &cur) == 0) {
      saved_ = cur;
      had_nocldwait_ = (cur.sa_flags & SA_NOCLDWAIT) != 0;
      if (had_nocldwait_) {
        cur.sa_flags &= ~SA_NOCLDWAIT;
        (void)::sigaction(SIGCHLD, &cur, nullptr);
      }
    }
  }
  ~SigchldWaitGuard() {
    if (!had_nocldwait_) return;
    struct sigaction cur {};
    if (::sigaction(SIGCHLD, nullptr, &cur) == 0) {
      cur.sa_flags |= SA_NOCLDWAIT;
      (void)::sigaction(SIGCHLD, &cur, nullptr);
    }
  }
  SigchldWaitGuard(const SigchldWaitGuard &) = delete;
  SigchldWaitGuard &operator=(const SigchldWaitGuard &) = delete;

  // The action found when the guard was made (flag included).
  const struct sigaction &saved() const { return saved_; }

 private:
  struct sigaction saved_ {};
  bool had_nocldwait_ = false;
};

// Detach step 1 (in a child): standard input, output and error on /dev/null.
// Only system calls, so it is safe right after fork.
inline void child_streams_to_null() {
  int fd = ::open("/dev/null", O_RDWR);
  if (fd < 0) return;
  (void)::dup2(fd, STDIN_FILENO);
  (void)::dup2(fd, STDOUT_FILENO);
  (void)::dup2(fd, STDERR_FILENO);
  if (fd > STDERR_FILENO) (void)::close(fd);
}

// Both detach steps (in a forked child): the inherited lock files closed,
// standard streams on /dev/null, a new session, "/" as working directory.
void child_detach();

// The same as posix_spawn file actions (for children that do not run the
// caller's code): every lock file this process holds closed, and standard
// streams on /dev/null (add them in this order). False when an action could
// not be added.
bool add_close_lock_files(posix_spawn_file_actions_t *actions);
bool add_streams_to_null(posix_spawn_file_actions_t *actions);
// True when this process holds at least one lock file.
bool holds_lock_files();

// Exit code 0..255 of a normal exit, -1 for a child ended by a signal.
inline int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vexa::proc
