#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <vlibc/error.h>
#include <vlibc/proc.h>

#include "tests/corelib/proc_test_util.h"
#include "sandbox/sandbox.h"

namespace {

using proctest::unique_name;

// Scratch files of this process left in /tmp.
int scratch_files() {
  const std::string stem = "tempVLIBCPs" + std::to_string(::getpid()) + ".";
  int n = 0;
  if (DIR *d = ::opendir("/tmp")) {
    while (dirent *e = ::readdir(d)) n += std::string(e->d_name).rfind(stem, 0) == 0;
    ::closedir(d);
  }
  return n;
}

TEST(ProcPs, FindsProcessesByName) {
  vtest::Sandbox sb;
  sb.enter();
  const std::string name = unique_name("vexa_sleeper");
  const std::string prog = proctest::make_sleeper(name);

  // None running: the search itself is not counted.
  int pids[4] = {-7, -7, -7, -7};
  EXPECT_EQ(VLIBCPs(name.c_str(), pids, 4), 0);
  EXPECT_EQ(pids[0], -7);
  EXPECT_EQ(VLIBCProcIsProcAlive(name.c_str()), 0);
  EXPECT_EQ(VLIBCProcIsRunning(name.c_str()), 0);

  const pid_t a = proctest::spawn(prog.c_str(), "30");
  const pid_t b = proctest::spawn(prog.c_str(), "30");
  EXPECT_EQ(VLIBCPs(name.c_str(), pids, 4), 2);
  EXPECT_TRUE((pids[0] == a && pids[1] == b) || (pids[0] == b && pids[1] == a));
  EXPECT_EQ(pids[2], -7);

  // More matches than room: the count is complete, the array holds what fits.
  pids[0] = pids[1] = -7;
  EXPECT_EQ(VLIBCPs(name.c_str(), pids, 1), 2);
  EXPECT_TRUE(pids[0] == a || pids[0] == b);
  EXPECT_EQ(pids[1], -7);

  EXPECT_EQ(VLIBCProcIsProcAlive(name.c_str()), 1);
  EXPECT_EQ(VLIBCProcIsRunning(name.c_str()), 1);
  EXPECT_EQ(scratch_files(), 0);  // removed after use

  ::kill(a, SIGKILL);
  ::kill(b, SIGKILL);
  proctest::reap(a);
  proctest::reap(b);
  EXPECT_EQ(VLIBCPs(name.c_str(), pids, 4), 0);
}

TEST(ProcPs, ScratchFileFailures) {
  vtest::Sandbox sb;
  sb.enter();
  // No /tmp to make the scratch file in: the listing cannot be made.
  ASSERT_EQ(::rename("/tmp", "/tmp.away"), 0);
  // (A name no process carries: a broken check must not signal anything.)
  const std::string name = unique_name("vexa_nobody");
  int pids[4];
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCPs(name.c_str(), pids, 4), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_STAT);
  EXPECT_EQ(VLIBCProcIsProcAlive(name.c_str()), 0);
  EXPECT_EQ(VLIBCProcKill(name.c_str(), 0), -1);
  ASSERT_EQ(::rename("/tmp.away", "/tmp"), 0);

  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCProcIsProcAlive(nullptr), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCProcKill(nullptr, 1), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCProcIsRunning(nullptr), 0);
}

TEST(ProcPs, PlantedLinkAtTheScratchNameIsNotFollowed) {
  vtest::Sandbox sb;
  sb.write("/etc/victim", "keep me\n");
  sb.enter();
  // The name a fixed-name scratch file would have, and a guess at a unique one.
  const std::string old_name = "/tmp/tempVLIBCPs" + std::to_string(::getpid());
  ASSERT_EQ(::symlink("/etc/victim", old_name.c_str()), 0);
  ASSERT_EQ(::symlink("/etc/victim", (old_name + ".AAAAAA").c_str()), 0);
  int pids[4];
  EXPECT_EQ(VLIBCPs(unique_name("nothing").c_str(), pids, 4), 0);
  EXPECT_EQ(vtest::read_file("/etc/victim"), "keep me\n");
  EXPECT_EQ(scratch_files(), 1);  // only the planted guess; the scratch file is gone
}

TEST(ProcPs, NamesAreNotShellCode) {
  vtest::Sandbox sb;
  sb.enter();
  int pids[4];
  const char *evil[] = {"x'; touch /tmp/pwned; echo '", "$(touch /tmp/pwned)", "`touch /tmp/pwned`"};
  for (const char *name : evil) {
    SCOPED_TRACE(name);
    EXPECT_GE(VLIBCPs(name, pids, 4), 0);
    EXPECT_EQ(VLIBCProcIsRunning(name), 0);
    EXPECT_FALSE(proctest::exists("/tmp/pwned"));
  }
}

TEST(ProcKill, TerminatesThenKillsWhatIsLeft) {
  vtest::Sandbox sb;
  sb.enter();
  // A plain process ends at SIGTERM.
  const std::string name = unique_name("vexa_sleeper");
  const std::string prog = proctest::make_sleeper(name);
  const pid_t plain = proctest::spawn(prog.c_str(), "30");
  ASSERT_EQ(VLIBCPs(name.c_str(), nullptr, 0), 1);
  EXPECT_EQ(VLIBCProcKill(name.c_str(), 0), 1);
  int status = proctest::reap(plain);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  // One that ignores SIGTERM gets SIGKILL 100 ms later.
  const std::string stubborn = unique_name("vexa_stubborn");
  const std::string script = "/tmp/" + stubborn;
  {
    FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("trap '' TERM\necho ready > /tmp/ready\nwhile :; do sleep 0.05; done\n", f);
    std::fclose(f);
  }
  const pid_t hard = proctest::spawn("/bin/sh", script.c_str());
  ASSERT_TRUE(proctest::wait_for_file("/tmp/ready"));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VLIBCProcKill(stubborn.c_str(), 0), 1);
  EXPECT_GE(proctest::seconds_since(t0), 0.1);
  status = proctest::reap(hard);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // With force: SIGKILL at once. Nothing of the name: 0.
  const pid_t forced = proctest::spawn(prog.c_str(), "30");
  ASSERT_EQ(VLIBCPs(name.c_str(), nullptr, 0), 1);
  EXPECT_EQ(VLIBCProcKill(name.c_str(), 1), 1);
  status = proctest::reap(forced);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(VLIBCProcKill(name.c_str(), 1), 0);
}

}  // namespace
