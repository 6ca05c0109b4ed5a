// Running a task's command through the shell and reporting how it ended.
#include <algorithm>
#include <cstdio>

#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"
#include "scheduler/internal/backend.h"

namespace vexa::sched {

// Each check logs and returns false at the first bad argument. On success the comment is made
// empty, so a caller sees "" whenever run_command writes no note.
bool run_arguments_ok(const VEXA_SCHED_TASK *task, int *status, char *comment, int cbComment) {
  VEXA_CHECK_PTR_LOG(task, false);
  VEXA_CHECK_PTR_LOG(status, false);
  VEXA_CHECK_PTR_LOG(comment, false);
  VEXA_CHECK_LOG(0 < cbComment, cbComment, false);
  comment[0] = '\0';
  return true;
}

// Classifies the shell outcome in order: not started, ended by a signal, exit code 0, or any other
// exit code. Only the last two with a number also write a note.
void run_command(const char *cmd, int *status, char *comment, int cbComment) {
  auto note = [&](int value) {
    // The note holds at most 3 characters plus the terminator, whatever cbComment is above 4. Exit
    // code 127 fits whole, while 1234 becomes "123".
    std::snprintf(comment, static_cast<std::size_t>(std::min(cbComment, 4)), "%d", value);
  };
  ShellRun run = shell_run(cmd);
  if (!run.started) {
    *status = kRunNotStarted;
  } else if (run.signal != 0) {
    *status = kRunSignalled;
    note(run.signal);
  } else if (run.exit_code == 0) {
    *status = kRunDone;
  } else {
    *status = kRunFailed;
    note(run.exit_code);
  }
}

}  // namespace vexa::sched
