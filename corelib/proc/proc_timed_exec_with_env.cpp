// Runs a program with a time limit: the SIGCHLD handler writes to a pipe,
// and a wait on that pipe ends at the child's end or the limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"

namespace {

constexpr int kMaxArgs = 30;

// Notification pipe of the run in progress (read end, write end); -1 when no
// timed run is in progress. Process-wide because the signal handler needs it.
int g_notify_pipe[2] = {-1, -1};

extern "C" void on_sigchld(int) {
  const int saved = errno;
  if (g_notify_pipe[1] >= 0) {
    const char zero = 0;
    (void)!::write(g_notify_pipe[1], &zero, 1);
  }
  errno = saved;
}

void drain_pipe() {
  char buf[4096];
  while (::read(g_notify_pipe[0], buf, sizeof buf) > 0) {
  }
}

// Whether the child has ended, leaving it to be collected.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

enum class Wait { Ended, TimedOut, Failed };

// Waits for the child's end for at most `seconds` (poll, which unlike select
// takes a descriptor of any number). A wake-up by another child's SIGCHLD
// goes back to waiting for the time that is left.
Wait wait_with_limit(pid_t pid, unsigned long seconds) {
  using Clock = std::chrono::steady_clock;
  // Any limit beyond ten years is as good as ten years (and cannot overflow).
  constexpr unsigned long kLongest = 10UL * 366 * 24 * 3600;
  const auto deadline = Clock::now() + std::chrono::seconds(std::min(seconds, kLongest));
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return has_ended(pid) ? Wait::Ended : Wait::TimedOut;
    const int ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    struct pollfd readable = {g_notify_pipe[0], POLLIN, 0};
    const int r = ::poll(&readable, 1, ms);
    if (r < 0) {
      if (errno == EINTR) continue;  // the handler ran; the pipe tells
      return Wait::Failed;
    }
    if (r > 0) drain_pipe();
    if (has_ended(pid)) return Wait::Ended;
  }
}

int run(unsigned long seconds, const char *const argv[], bool *timed_out) {
  struct sigaction notify {};
  notify.sa_handler = on_sigchld;
  sigemptyset(&notify.sa_mask);
  notify.sa_flags = 0;
  (void)::sigaction(SIGCHLD, &notify, nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    vexa::proc::child_detach();
    ::execv(argv[0], const_cast<char *const *>(argv));
    ::_exit(-1);
  }

  vexa::Child child(pid);
  const Wait how = wait_with_limit(pid, seconds);
  if (how != Wait::Ended) {
    (void)::kill(pid, SIGTERM);
    child.kill_and_wait();
    *timed_out = how == Wait::TimedOut;
    return -1;
  }
  int status = 0;
  const pid_t r = child.try_wait(&status);
  if (r == pid) return vexa::proc::exit_code(status);
  if (r < 0 && errno == ECHILD) return 0;
  return -1;
}

}  // namespace

extern "C" int VLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...) {
  VEXA_CHECK_LOG(0 < ulSecTimeout, ulSecTimeout, -1);
  VEXA_CHECK_PTR_LOG(szfProg, -1);
  VEXA_CHECK_LOG(0 != *szfProg, *szfProg, -1);

  const char *argv[kMaxArgs + 2] = {szfProg};
  va_list ap;
  va_start(ap, szfProg);
  for (int i = 1; i <= kMaxArgs; ++i) {
    const char *arg = va_arg(ap, const char *);
    if (!arg) break;
    argv[i] = arg;
  }
  va_end(ap);

  vexa::proc::SigchldWaitGuard guard;
  if (::pipe2(g_notify_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_notify_pipe[0] = g_notify_pipe[1] = -1;
    VEXA_ERR(ERR_EXEC);
    return -1;
  }
  bool timed_out = false;
  const int result = run(ulSecTimeout, argv, &timed_out);

  (void)::sigaction(SIGCHLD, &guard.saved(), nullptr);
  if (timed_out) {
    VEXA_ERR(ERR_TIMEOUT);
  } else if (result == -1) {
    VEXA_ERR(ERR_EXEC);
  }
  for (int &fd : g_notify_pipe) {
    (void)::close(fd);
    fd = -1;
  }
  return result;
}
