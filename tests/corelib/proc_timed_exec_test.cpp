/*
 * Exercises the timed exec call. The child gets the caller's environment, "/" as its working
 * directory, /dev/null on its streams and a session of its own. The call returns the child's exit
 * code, or -1 with ERR_TIMEOUT once the limit in seconds passes. Further cases cover the
 * thirty-argument cap, parameter errors written to syslog, restoring the caller's SIGCHLD action,
 * and another child ending mid-run. Each test enters a fresh sandbox, so the files under /tmp
 * start empty.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <vlibc/error.h>
#include <vlibc/proc.h>

#include "tests/corelib/proc_test_util.h"
#include "sandbox/sandbox.h"

namespace {

using vtest::read_file;

TEST(ProcTimedExec, ExitCodesAndEnvironment) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(::setenv("VEXA_PASSED", "42", 1), 0);
  ASSERT_EQ(::chdir("/tmp"), 0);
  VLIBCErrSet(0);
  // The script writes its environment, directory, first two descriptors and session id to files.
  // Field 6 of /proc/pid/stat is the session id, which equals the pid only for a session leader.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c",
                                      "echo \"$VEXA_PASSED $(pwd)\" > /tmp/out;"
                                      "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1); echo \"$fds\" > /tmp/fds;"
                                      "echo $$ > /tmp/pid; cut -d' ' -f6 /proc/$$/stat > /tmp/sid;"
                                      "exit 7",
                                      nullptr),
            7);
  EXPECT_EQ(read_file("/tmp/out"), "42 /\n");  // caller's environment, "/" as directory
  EXPECT_EQ(read_file("/tmp/fds"), "/dev/null\n/dev/null\n");
  EXPECT_EQ(read_file("/tmp/sid"), read_file("/tmp/pid"));
  EXPECT_EQ(VLIBCErrGet(), 0);

  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/true", nullptr), 0);
  // A program that cannot be started comes back as exit status 255, while a child killed by a
  // signal gives -1 with ERR_EXEC.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/no-such-program", nullptr), 255);

  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "kill -9 $$", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_EXEC);
  EXPECT_STREQ(VLIBCErrGetFile(), "proc_timed_exec_with_env.cpp");
}

TEST(ProcTimedExec, AtMostThirtyArguments) {
  vtest::Sandbox sb;
  sb.enter();
  // "-c", the script and "$0" use three of the thirty: 27 positional
  // parameters reach the script, the 28th and later are dropped.
  const char *s = "echo $# ${27} > /tmp/n";
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", s, "zero", "1", "2", "3", "4", "5", "6",
                                      "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
                                      "18", "19", "20", "21", "22", "23", "24", "25", "26", "27",
                                      "28", "29", nullptr),
            0);
  // $# and ${27} both print 27, so "28" and "29" never reached the script.
  EXPECT_EQ(read_file("/tmp/n"), "27 27\n");
}

TEST(ProcTimedExec, KilledAtTheLimit) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBCErrSet(0);
  const auto t0 = std::chrono::steady_clock::now();
  // With a one-second limit the 30-second sleep is cut off. The elapsed time must be near the
  // limit and far below the sleep.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(1, "/bin/sleep", "30", nullptr), -1);
  const double took = proctest::seconds_since(t0);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(VLIBCErrGet(), ERR_TIMEOUT);
  EXPECT_STREQ(VLIBCErrGetFile(), "proc_timed_exec_with_env.cpp");
  // The child was killed and collected: nothing is left to wait for.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // Ignoring SIGTERM does not help: SIGKILL follows at once.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(1, "/bin/sh", "-c", "trap '' TERM; exec sleep 30", nullptr),
            -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_TIMEOUT);
  // The exec replaces the shell, so the sleep itself is the child that receives the signals and is
  // then reaped.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProcTimedExec, BadArgumentsAreLogged) {
  vtest::Sandbox sb;
  sb.enter();
  struct Case {
    unsigned long limit;
    const char *prog;
    const char *text;
  } cases[] = {
      {0, "/bin/true", "Invaild Argument (0 < ulSecTimeout)=[0]"},
      {5, nullptr, "Invaild Argument (((void *)0) != szfProg)=[0]"},
      {5, "", "Invaild Argument (0 != *szfProg)=[0]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    sb.clear_syslog();
    VLIBCErrSet(0);
    // Only the limit and program are passed; the null right after them ends the argument list.
    EXPECT_EQ(VLIBCProcTimedExecWithEnv(c.limit, c.prog, nullptr), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    const auto lines = sb.syslog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_ERR);
    // Each log line starts with the source file and the line the library recorded for the error,
    // so the expected text is built from VLIBCErrGetLine after the call.
    const std::string prefix =
        "proc_timed_exec_with_env.cpp:" + std::to_string(VLIBCErrGetLine()) + " ";
    EXPECT_EQ(lines[0].text, prefix + c.text);
  }
}

TEST(ProcTimedExec, RestoresTheCallersSigchldAction) {
  vtest::Sandbox sb;
  sb.enter();
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  mine.sa_flags = SA_NOCLDWAIT | SA_RESTART;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &mine, nullptr), 0);
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", "exit 4", nullptr), 4);
  // This run times out, so both the normal and the timeout paths must put back the handler and its
  // SA_NOCLDWAIT and SA_RESTART flags.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(1, "/bin/sleep", "5", nullptr), -1);
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  EXPECT_EQ(now.sa_flags & (SA_NOCLDWAIT | SA_RESTART), SA_NOCLDWAIT | SA_RESTART);
}

TEST(ProcTimedExec, AnotherChildEndingDoesNotCutTheRunShort) {
  vtest::Sandbox sb;
  sb.enter();
  // A child of the caller that ends during the run sends its own SIGCHLD.
  const pid_t other = proctest::spawn("/bin/sh", "-c", "sleep 0.3");
  const auto t0 = std::chrono::steady_clock::now();
  // The other child exits after about 0.3 s, well before the script's one second. A wait that
  // stopped at any SIGCHLD would return early, so the run must last about 0.9 s and return 6.
  EXPECT_EQ(VLIBCProcTimedExecWithEnv(10, "/bin/sh", "-c", "sleep 1; exit 6", nullptr), 6);
  EXPECT_GE(proctest::seconds_since(t0), 0.9);
  // The other child is still there to reap here, which shows the call did not collect it.
  const int status = proctest::reap(other);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
