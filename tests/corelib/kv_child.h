// Runs a piece of a test in a forked child, optionally as the unprivileged
// user "nobody" (root ignores file permissions) or with a file size limit,
// and returns what the child reported through its exit status.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace kvtest {

inline constexpr uid_t kNobody = 65534;

struct ChildOptions {
  bool as_nobody = false;
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1 none
};

// fn's result (0..255) comes back; -1 when the child died otherwise.
inline int in_child(const ChildOptions &opt, const std::function<int()> &fn) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (opt.file_size_limit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {static_cast<rlim_t>(opt.file_size_limit),
                          static_cast<rlim_t>(opt.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(250);
    }
    if (opt.as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                          ::setuid(kNobody) != 0)) {
      ::_exit(251);
    }
    ::_exit(fn() & 0xFF);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kvtest
