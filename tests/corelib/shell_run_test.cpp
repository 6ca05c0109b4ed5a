// The shell runner every command-line helper is built on.
#include <gtest/gtest.h>
#include <signal.h>

#include "corelib/internal/shell_run.h"

namespace {

// Each case gives the command, whether a shell was started, and the expected exit code or signal;
// a shell killed by a signal reports exit code -1 with that signal, and only "exit 0" counts as
// ok().
TEST(ShellRun, ReportsStartExitAndSignal) {
  struct Case {
    const char *cmd;
    bool started;
    int exit_code;
    int signal;
    bool ok;
  } cases[] = {
      {"exit 0", true, 0, 0, true},
      {"exit 3", true, 3, 0, false},
      {"exit 255", true, 255, 0, false},
      {"/nonexistent/program", true, 127, 0, false},
      {"kill -TERM $$", true, -1, SIGTERM, false},
      {"kill -KILL $$; exit 0", true, -1, SIGKILL, false},
      {"sh -c 'kill -KILL $$'", true, 137, 0, false},  // the inner shell's end, as the outer reports it
      {nullptr, false, -1, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmd ? c.cmd : "(null)");
    const vexa::ShellRun r = vexa::shell_run(c.cmd);
    EXPECT_EQ(r.started, c.started);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.ok(), c.ok);
  }
}

TEST(ShellRun, ANotStartedShellIsNoSuccess) {
  // A raw status of -1 means not started, and thus never success.
  EXPECT_FALSE(vexa::shell_result(-1).started);
  EXPECT_FALSE(vexa::shell_result(-1).ok());
}

}  // namespace
