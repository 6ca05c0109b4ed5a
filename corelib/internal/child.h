// RAII owner of a child process: whoever starts a child holds it in a
// vexa::Child, which collects it. A child still running when its owner goes
// (an early return, an exception) is killed and collected, never left
// behind to go on writing (a decompressor filling a file being removed).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

namespace vexa {

class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  Child(Child &&o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  Child &operator=(Child &&o) noexcept {
    if (this != &o) {
      kill_and_wait();
      pid_ = std::exchange(o.pid_, -1);
    }
    return *this;
  }
  ~Child() { kill_and_wait(); }

  pid_t pid() const { return pid_; }
  explicit operator bool() const { return pid_ > 0; }

  // Waits for the child's end, repeating while interrupted; its wait status
  // goes to *status. Returns waitpid's result (the pid, or -1 with errno set,
  // ECHILD when the system collected it because SIGCHLD is ignored). The
  // child is no longer owned afterwards.
  pid_t wait(int *status) {
    pid_t r;
    do {
      r = ::waitpid(pid_, status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r;
  }

  // Asks without waiting: the pid (ended, *status set), 0 (still running)
  // or -1 with errno set. The child is no longer owned unless it runs.
  pid_t try_wait(int *status) {
    pid_t r;
    do {
      r = ::waitpid(pid_, status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != 0) pid_ = -1;
    return r;
  }

  // Kills the child (SIGKILL) and collects it, if it is still owned.
  void kill_and_wait() {
    if (pid_ <= 0) return;
    (void)::kill(pid_, SIGKILL);
    int status = 0;
    (void)wait(&status);
  }

  // Gives up ownership without waiting.
  pid_t release() { return std::exchange(pid_, -1); }

 private:
  pid_t pid_ = -1;
};

}  // namespace vexa
