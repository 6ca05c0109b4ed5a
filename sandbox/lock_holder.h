// Another process that holds something (a lock, say) until it is let go:
// a forked child runs `take`, reports whether it succeeded, then waits for
// release() (or the destructor) and leaves with _exit. The child's result
// of `take` is holding(); what it did goes with the process.
//
//   vtest::LockHolder other([] { return VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_EX_NB, 0) == 0; });
//   ASSERT_TRUE(other.holding());
//   ... the code under test meets the held lock ...
//   other.release();  // optional: the destructor lets go and reaps the child
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace vtest {

class LockHolder {
 public:
  explicit LockHolder(const std::function<bool()> &take) {
    int up[2], down[2];
    if (::pipe2(up, O_CLOEXEC) != 0) return;
    if (::pipe2(down, O_CLOEXEC) != 0) {
      ::close(up[0]);
      ::close(up[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      char c = take() ? 'y' : 'n';
      (void)!::write(up[1], &c, 1);
      (void)!::read(down[0], &c, 1);  // released, or the parent is gone
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    release_fd_ = down[1];
    char c = 0;
    holding_ = pid_ > 0 && ::read(up[0], &c, 1) == 1 && c == 'y';
    ::close(up[0]);
  }
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;
  ~LockHolder() { release(); }

  bool holding() const { return holding_; }

  // Lets go and waits until the child has gone (and with it what it held).
  void release() {
    if (release_fd_ >= 0) {
      ::close(release_fd_);
      release_fd_ = -1;
    }
    if (pid_ > 0) {
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
};

}  // namespace vtest
