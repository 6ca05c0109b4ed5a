// Running a program inside the root as a child process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sandbox/clock_filter.h"
#include "sandbox/sandbox_impl.h"

namespace vtest {

namespace {

void set_nonblock(int fd) { (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes a message to fd 2 of the child and leaves with 127, no allocation.
[[noreturn]] void child_fail(const char *what) {
  const char *e = std::strerror(errno);
  (void)!::write(2, "sandbox: ", 9);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, ": ", 2);
  (void)!::write(2, e, std::strlen(e));
  (void)!::write(2, "\n", 1);
  ::_exit(127);
}

struct Pipe {
  Fd r, w;
  void open() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) fail_errno("pipe");
    r = Fd(p[0]);
    w = Fd(p[1]);
  }
};

}  // namespace

void Sandbox::set_emulator_env(const std::string &name, const std::string &value) {
  impl_->emulator_env.push_back(name + "=" + value);
}

RunResult Sandbox::run(const std::vector<std::string> &argv, const RunOptions &opt) {
  if (argv.empty()) fail("run: empty command line");
  RunResult result;

  // Everything the child needs is prepared before fork (no allocation after it).
  std::vector<std::string> env_strings = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  for (const auto &[k, v] : opt.env) {
    if (k == "PATH") env_strings[0] = "PATH=" + v;
    else env_strings.push_back(k + "=" + v);
  }
  std::vector<char *> envp;
  for (auto &s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char *> argvp;
  for (auto &s : args) argvp.push_back(s.data());
  argvp.push_back(nullptr);
  std::vector<std::string> candidates;
  if (argv[0].find('/') != std::string::npos) {
    candidates.push_back(argv[0]);
  } else {
    std::string path = env_strings[0].substr(5);
    size_t pos = 0;
    for (;;) {
      size_t colon = path.find(':', pos);
      std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      candidates.push_back((dir.empty() ? "." : dir) + "/" + argv[0]);
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
  }

  // A program of another architecture (cross build) is started through the
  // emulator, with its own argument zero kept:
  // "[-E NAME=VALUE]... -0 ARGV0 PROGRAM ARGS...".
  const std::string emu = emulator();
  std::vector<std::string> emu_args;
  std::vector<char *> emu_argvp;
  size_t emu_program = 0;  // index of the program path in emu_args
  if (!emu.empty()) {
    emu_args = {emu};
    for (const auto &kv : impl_->emulator_env) emu_args.insert(emu_args.end(), {"-E", kv});
    emu_args.insert(emu_args.end(), {"-0", argv[0], ""});
    emu_program = emu_args.size() - 1;
    emu_args.insert(emu_args.end(), argv.begin() + 1, argv.end());
    for (auto &s : emu_args) emu_argvp.push_back(s.data());
    emu_argvp.push_back(nullptr);
  }

  Pipe in, out, err;
  if (!opt.inherit_stdio) {
    in.open();
    out.open();
    err.open();
  }

  // SIGPIPE stays blocked while this thread feeds the child's stdin.
  sigset_t pipe_set, old_mask;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

  const bool do_chroot = !impl_->entered;
  const int root_fd = impl_->root.get();
  const char *cwd = opt.cwd.c_str();
  const bool own_group = !opt.inherit_stdio;

  pid_t pid = ::fork();
  if (pid < 0) {
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    fail_errno("fork");
  }
  if (pid == 0) {
    if (own_group) (void)::setpgid(0, 0);
    if (!opt.inherit_stdio) {
      if (::dup2(in.r.get(), 0) < 0 || ::dup2(out.w.get(), 1) < 0 || ::dup2(err.w.get(), 2) < 0)
        ::_exit(127);
    }
    if (do_chroot) {
      if (::fchdir(root_fd) != 0) child_fail("fchdir root");
      if (::chroot(".") != 0) child_fail("chroot");
    }
    if (::chdir(cwd) != 0) child_fail("chdir");
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing started in a root sets the host's clock or time zone. Under an
    // emulator the filter cannot be installed from here (qemu-user refuses
    // it); the host program the tests' emulator is started through holds it.
    if (vexa_install_clock_filter() != 0 && emu_argvp.empty()) child_fail("seccomp");
    int saved = ENOENT;
    for (const auto &c : candidates) {
      ::execve(c.c_str(), argvp.data(), envp.data());
      if (errno == ENOEXEC && !emu_argvp.empty()) {
        emu_argvp[emu_program] = const_cast<char *>(c.c_str());
        ::execve(emu_argvp[0], emu_argvp.data(), envp.data());
      }
      if (errno != ENOENT && errno != ENOTDIR) saved = errno;
    }
    errno = saved;
    child_fail(argv[0].c_str());
  }

  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  in.r.reset();
  out.w.reset();
  err.w.reset();
  size_t in_off = 0;
  if (in.w) {
    set_nonblock(in.w.get());
    if (opt.stdin_data.empty()) in.w.reset();
  }
  if (out.r) set_nonblock(out.r.get());
  if (err.r) set_nonblock(err.r.get());

  const auto deadline = std::chrono::steady_clock::now() + opt.timeout;
  bool exited = false, killed = false;
  int wstatus = 0;
  auto read_some = [](Fd &fd, std::string &dst) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n > 0) {
        dst.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) fd.reset();  // EOF or error
      return;
    }
  };

  while (!exited) {
    pollfd fds[4];
    int nfds = 0;
    int i_in = -1, i_out = -1, i_err = -1, i_pid = -1;
    if (in.w) { i_in = nfds; fds[nfds++] = {in.w.get(), POLLOUT, 0}; }
    if (out.r) { i_out = nfds; fds[nfds++] = {out.r.get(), POLLIN, 0}; }
    if (err.r) { i_err = nfds; fds[nfds++] = {err.r.get(), POLLIN, 0}; }
    if (pidfd) { i_pid = nfds; fds[nfds++] = {pidfd.get(), POLLIN, 0}; }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int wait_ms = killed ? 100 : static_cast<int>(std::max<long long>(0, left.count()));
    if (!pidfd) wait_ms = std::min(wait_ms, 10);
    int n = ::poll(fds, static_cast<nfds_t>(nfds), wait_ms);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) {
      if (i_in >= 0 && fds[i_in].revents) {
        ssize_t w = ::write(in.w.get(), opt.stdin_data.data() + in_off, opt.stdin_data.size() - in_off);
        if (w > 0) in_off += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || in_off == opt.stdin_data.size())
          in.w.reset();
      }
      if (i_out >= 0 && fds[i_out].revents) read_some(out.r, result.out);
      if (i_err >= 0 && fds[i_err].revents) read_some(err.r, result.err);
    }
    if ((!pidfd || (i_pid >= 0 && fds[i_pid].revents)) &&
        ::waitpid(pid, &wstatus, WNOHANG) == pid) {
      exited = true;
    } else if (!killed && std::chrono::steady_clock::now() >= deadline) {
      if (own_group) (void)::kill(-pid, SIGKILL);
      (void)::kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (!exited) (void)::waitpid(pid, &wstatus, 0);
  // What the child wrote before it ended is still in the pipes.
  if (out.r) read_some(out.r, result.out);
  if (err.r) read_some(err.r, result.err);

  // Consume a SIGPIPE raised by feeding a child that stopped reading.
  timespec zero{};
  while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace vtest
