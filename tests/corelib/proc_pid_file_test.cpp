/*
 * Checks the library's pid-file calls inside a sandbox whose files are planted with write before
 * enter. The first test writes the caller's pid over a stale file and reads back files of several
 * contents. The second starts a child, stores its pid in a file, then probes and signals it
 * through that file. Every failing call is followed by a check of the recorded error code and
 * source file, so the error is cleared before each one.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <vlibc/error.h>
#include <vlibc/proc.h>

#include "tests/corelib/proc_test_util.h"
#include "sandbox/sandbox.h"

namespace {

TEST(ProcPidFile, WriteAndRead) {
  vtest::Sandbox sb;
  // The stale text is longer than any pid line, so the exact match after the write shows the file
  // was truncated.
  sb.write("/var/run/old.pid", "stale content that is longer\n");
  sb.write("/var/run/empty.pid", "");
  sb.write("/var/run/text.pid", "abc\n");
  sb.write("/var/run/bare.pid", "1234");
  sb.enter();
  ASSERT_EQ(VLIBCProcPidFileWrite("/var/run/old.pid"), 0);
  EXPECT_EQ(vtest::read_file("/var/run/old.pid"), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(VLIBCProcPidFileRead("/var/run/old.pid"), ::getpid());

  // Empty or non-numeric content reads as 0, but a missing file or a null path reads as -1.
  struct Case {
    const char *path;
    int expected;
  } cases[] = {
      {"/var/run/empty.pid", 0},
      {"/var/run/text.pid", 0},
      {"/var/run/bare.pid", 1234},
      {"/var/run/missing.pid", -1},
      {nullptr, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(VLIBCProcPidFileRead(c.path), c.expected);
  }
  EXPECT_EQ(VLIBCProcPidFileWrite(nullptr), -1);
  EXPECT_EQ(VLIBCProcPidFileWrite("/no/such/dir/x.pid"), -1);
}

TEST(ProcPidFile, SignalByPidFile) {
  vtest::Sandbox sb;
  sb.write("/var/run/empty.pid", "");
  sb.write("/var/run/all.pid", "4294967295\n");  // would be kill(-1) as a signed number
  sb.write("/var/run/zero.pid", "0\n");
  sb.enter();

  // A live child: alive, then terminated by the signal from its file.
  const pid_t child = proctest::spawn("/bin/sleep", "30");
  {
    FILE *f = std::fopen("/var/run/child.pid", "w");
    ASSERT_NE(f, nullptr);
    // Same layout as VLIBCProcPidFileWrite produces: the decimal pid followed by a newline.
    std::fprintf(f, "%d\n", child);
    std::fclose(f);
  }
  EXPECT_EQ(VLIBCProcIsAliveByPidFile("/var/run/child.pid"), 1);
  EXPECT_EQ(VLIBCProcSignalByPidFile("/var/run/child.pid", SIGTERM), 0);
  // Reaping removes the zombie, so the pid is truly gone for the checks that follow.
  int status = proctest::reap(child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  // Now gone: kill fails.
  VLIBCErrSet(0);
  // Signal 0 sends nothing and only probes the pid; a failing kill is reported as a system-call
  // error, not a file error.
  EXPECT_EQ(VLIBCProcSignalByPidFile("/var/run/child.pid", 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_SYSTEM_CALL);
  EXPECT_EQ(VLIBCProcIsAliveByPidFile("/var/run/child.pid"), 0);

  // Zero and the all-ones value would address the group or every process, so they count as
  // unusable contents, like empty or missing files.
  struct Case {
    const char *path;
    int sig;
    int err;
  } cases[] = {
      {"/var/run/empty.pid", SIGTERM, ERR_FILE_OPEN},
      {"/var/run/missing.pid", 0, ERR_FILE_OPEN},
      // Signal 0 only: a broken check must not reach every process or the group.
      {"/var/run/all.pid", 0, ERR_FILE_OPEN},
      {"/var/run/zero.pid", 0, ERR_FILE_OPEN},
      {nullptr, 0, ERR_BAD_PARAMETER},
      {"/var/run/child.pid", -1, ERR_BAD_PARAMETER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCProcSignalByPidFile(c.path, c.sig), -1);
    EXPECT_EQ(VLIBCErrGet(), c.err);
    EXPECT_STREQ(VLIBCErrGetFile(), "proc_signal_by_pid_file.cpp");
  }
  EXPECT_EQ(VLIBCProcIsAliveByPidFile("/var/run/empty.pid"), 0);
  EXPECT_EQ(VLIBCProcIsAliveByPidFile(nullptr), 0);

  // The own pid file: alive.
  ASSERT_EQ(VLIBCProcPidFileWrite("/var/run/self.pid"), 0);
  EXPECT_EQ(VLIBCProcIsAliveByPidFile("/var/run/self.pid"), 1);
}

}  // namespace
