#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <sys/file.h>
#include <fcntl.h>

#include <vlibc/error.h>
#include <vlibc/lock.h>
#include <vlibc/proc.h>

#include "tests/corelib/proc_test_util.h"
#include "sandbox/sandbox.h"

namespace {

using vtest::read_file;

// A child of a test that must not be done before the test says so waits
// for /tmp/go; this creates it.
void give_the_go() {
  ASSERT_EQ(::close(::open("/tmp/go", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
}

TEST(ProcExec, ExitCodesAndFailures) {
  vtest::Sandbox sb;
  sb.enter();
  struct Case {
    const char *script;
    int expected;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -9 $$", -1},
      {"kill -TERM $$", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCExec("/bin/sh", "-c", c.script, nullptr, nullptr), c.expected);
    if (c.expected == -1) {
      EXPECT_EQ(VLIBCErrGet(), ERR_EXEC);
      EXPECT_STREQ(VLIBCErrGetFile(), "proc_exec.cpp");
    } else {
      EXPECT_EQ(VLIBCErrGet(), 0);
    }
  }
}

TEST(ProcExec, ProgramThatCannotBeStarted) {
  if (!vtest::emulator().empty()) {
    GTEST_SKIP() << "qemu-user runs posix_spawn's child as a plain fork: a failed exec "
                    "cannot be reported to the parent and shows as exit status 127";
  }
  // A program that cannot be started: the child exits with -1.
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCExec("/bin/no-such-program", nullptr, nullptr, nullptr, nullptr), 255);
  EXPECT_EQ(VLIBCErrGet(), 0);
}

TEST(ProcExec, ArgumentsEndAtTheFirstNull) {
  vtest::Sandbox sb;
  sb.enter();
  // All four arguments reach the program, in order.
  EXPECT_EQ(VLIBCExec("/bin/sh", "-c", "echo \"$0|$1\" > /tmp/args", "zero", "one"), 0);
  EXPECT_EQ(read_file("/tmp/args"), "zero|one\n");
  // With a null first argument the shell gets no arguments at all: it reads
  // its commands from standard input (empty) and exits 0, not 4.
  EXPECT_EQ(VLIBCExec("/bin/sh", nullptr, "-c", "exit 4", nullptr), 0);
  // Arguments after a null in the middle are dropped.
  EXPECT_EQ(VLIBCExec("/bin/sh", "-c", "exit $#", nullptr, "x"), 0);
  EXPECT_EQ(VLIBCExec("/bin/sh", "-c", "exit $#", "a", "b"), 1);
}

TEST(ProcExec, ChildIsDetachedWithOnlyPath) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(::setenv("VEXA_SECRET", "caller-only", 1), 0);
  ASSERT_EQ(::setenv("PATH", "/usr/bin:/bin", 1), 0);
  ASSERT_EQ(::chdir("/tmp"), 0);
  const char *script =
      "tr '\\0' '\\n' < /proc/$$/environ > /tmp/env;"
      "pwd > /tmp/cwd;"
      "cat > /tmp/stdin;"
      "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" > /tmp/fds;"
      "echo $$ > /tmp/pid; cut -d' ' -f6 /proc/$$/stat > /tmp/sid;"
      "echo to-the-terminal; echo to-stderr >&2";
  ASSERT_EQ(VLIBCExec("/bin/sh", "-c", script, nullptr, nullptr), 0);
  EXPECT_EQ(read_file("/tmp/env"), "PATH=/usr/bin:/bin\n");
  EXPECT_EQ(read_file("/tmp/cwd"), "/\n");
  EXPECT_EQ(read_file("/tmp/stdin"), "");
  EXPECT_EQ(read_file("/tmp/fds"), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_EQ(read_file("/tmp/sid"), read_file("/tmp/pid"));  // a session leader

  // Without PATH in the caller's environment the child has none at all.
  ASSERT_EQ(::unsetenv("PATH"), 0);
  ASSERT_EQ(VLIBCExec("/bin/sh", "-c", "tr '\\0' '\\n' < /proc/$$/environ > /tmp/env2"), 0);
  EXPECT_EQ(read_file("/tmp/env2"), "");
}

// Whether another process can take the lock file exclusively right now.
bool lock_is_free(const char *path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path, O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  const int status = proctest::reap(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProcExec, ChildrenDoNotInheritLockFiles) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(VLIBCFileLock(0x806, 0), 0);  // lock_vexainfo, exclusive
  ASSERT_EQ(VLIBCFileLock(0x15, 0), 0);   // lock_pw, shared
  const char *script = "fds=$(ls -l /proc/$$/fd); echo \"$fds\" > /tmp/fds";
  ASSERT_EQ(VLIBCExec("/bin/sh", "-c", script), 0);
  std::string fds = read_file("/tmp/fds");
  EXPECT_NE(fds.find("/dev/null"), std::string::npos);
  EXPECT_EQ(fds.find("/tmp/lock/"), std::string::npos) << fds;

  ASSERT_EQ(::unlink("/tmp/fds"), 0);
  ASSERT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", script, nullptr), 0);
  fds = read_file("/tmp/fds");
  EXPECT_NE(fds.find("/dev/null"), std::string::npos);
  EXPECT_EQ(fds.find("/tmp/lock/"), std::string::npos) << fds;

  // The caller still holds its locks.
  EXPECT_FALSE(lock_is_free("/tmp/lock/lock_vexainfo"));
  EXPECT_EQ(VLIBCFileUnlock(0x800 | 0x10), 0);
  EXPECT_TRUE(lock_is_free("/tmp/lock/lock_vexainfo"));
}

TEST(ProcExec, WorksWhileTheSystemReapsChildren) {
  vtest::Sandbox sb;
  sb.enter();
  // SIGCHLD ignored: the system reaps the child itself and the wait finds none.
  ASSERT_NE(::signal(SIGCHLD, SIG_IGN), SIG_ERR);
  EXPECT_EQ(VLIBCExec("/bin/true"), 0);
  EXPECT_EQ(VLIBCExec("/bin/sh", "-c", "touch /tmp/ran"), 0);
  EXPECT_TRUE(proctest::exists("/tmp/ran"));
  ASSERT_NE(::signal(SIGCHLD, SIG_DFL), SIG_ERR);

  // A handler with SA_NOCLDWAIT: the flag is lifted for the run (the exit
  // code is seen) and set again afterwards, with the handler untouched.
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  sa.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &sa, nullptr), 0);
  EXPECT_EQ(VLIBCExec("/bin/sh", "-c", "exit 3"), 3);
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &now), 0);
  EXPECT_TRUE(now.sa_flags & SA_NOCLDWAIT);
  EXPECT_EQ(now.sa_handler, sa.sa_handler);
}

TEST(ProcExecv, WaitsOrNot) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(::setenv("VEXA_KEPT", "yes", 1), 0);
  ASSERT_EQ(::chdir("/tmp"), 0);
  {
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("echo \"$VEXA_KEPT $(pwd) $0\" > out; exit 9"), nullptr};
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCExecv("/bin/sh", argv, 1), 9);
    // Environment and working directory stay the caller's.
    EXPECT_EQ(read_file("/tmp/out"), "yes /tmp sh\n");
  }
  {
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("kill -9 $$"), nullptr};
    EXPECT_EQ(VLIBCExecv("/bin/sh", argv, 1), -1);
  }
  {
    // Cannot be executed: the child aborts, the waiting parent sees -1.
    char *argv[] = {const_cast<char *>("missing"), nullptr};
    EXPECT_EQ(VLIBCExecv("/bin/no-such-program", argv, 1), -1);
    EXPECT_FALSE(proctest::exists("/tmp/core"));
    EXPECT_FALSE(proctest::exists("/core"));
  }
  EXPECT_EQ(VLIBCErrGet(), 0);  // records nothing
  {
    // Without waiting: 0 at once, the child keeps running. The child waits
    // for the test's go (a minute at most, so that a call that waited for it
    // would still return): its mark cannot exist when the call returns.
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("i=0; while [ ! -e /tmp/go ] && [ $i -lt 600 ]; do "
                                       "sleep 0.1; i=$((i + 1)); done; echo late > /tmp/late"),
                    nullptr};
    EXPECT_EQ(VLIBCExecv("/bin/sh", argv, 0), 0);
    EXPECT_FALSE(proctest::exists("/tmp/late"));
    give_the_go();
    EXPECT_TRUE(proctest::wait_for_file("/tmp/late"));
  }
}

TEST(ProcFork, ChildStreamsOnDevNull) {
  vtest::Sandbox sb;
  sb.enter();
  struct stat null_st {};
  ASSERT_EQ(::stat("/dev/null", &null_st), 0);
  const pid_t pid = VLIBCProcFork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int bad = 0;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st {};
      if (::fstat(fd, &st) != 0 || st.st_rdev != null_st.st_rdev) bad |= 1 << fd;
    }
    ::_exit(bad);
  }
  const int status = proctest::reap(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcForkNoWaitChild, GrandchildRunsOnAlone) {
  vtest::Sandbox sb;
  sb.enter();
  const pid_t caller = ::getpid();
  const int r = VLIBCProcForkNoWaitChild();
  if (r == 0) {
    // The background task: adopted, streams on /dev/null. It waits for the
    // test's go (a minute at most, so that a caller waiting for it would
    // still return).
    for (int i = 0; i < 600 && !proctest::exists("/tmp/go"); ++i) ::usleep(100 * 1000);
    FILE *f = std::fopen("/tmp/bg.tmp", "w");
    if (f) {
      char link[64] = {};
      (void)!::readlink("/proc/self/fd/1", link, sizeof link - 1);
      std::fprintf(f, "%d %s\n", ::getppid() == caller ? 1 : 0, link);
      std::fclose(f);
      (void)::rename("/tmp/bg.tmp", "/tmp/bg");
    }
    ::_exit(0);
  }
  ASSERT_EQ(r, 1);
  // The caller returns without waiting for the background task and has no
  // child left behind.
  EXPECT_FALSE(proctest::exists("/tmp/bg"));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  give_the_go();
  ASSERT_TRUE(proctest::wait_for_file("/tmp/bg"));
  EXPECT_EQ(read_file("/tmp/bg"), "0 /dev/null\n");
}

TEST(ProcForkNoWaitChild, LeavesTheCallersOtherChildrenAlone) {
  vtest::Sandbox sb;
  sb.enter();
  // Another child of the caller that ends first must not be taken for the
  // intermediate child.
  const pid_t other = proctest::spawn("/bin/sh", "-c", "exit 5");
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(other), &ended, WEXITED | WNOWAIT), 0);  // not reaped
  const int r = VLIBCProcForkNoWaitChild();
  if (r == 0) ::_exit(0);
  ASSERT_EQ(r, 1);
  const int status = proctest::reap(other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(ProcSystem, RawWaitStatus) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(VLIBCSystem(nullptr), 0);
  const int st = VLIBCSystem("exit 3");
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
}

}  // namespace
