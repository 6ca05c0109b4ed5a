// Running a task's command through the shell and reporting how it ended.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include <vlibc/proc.h>

#include "scheduler/internal/backend.h"

namespace vexa::sched {

void run_command(const char *cmd, int *status, char *comment, int cbComment) {
  auto note = [&](int value) {
    std::snprintf(comment, static_cast<std::size_t>(std::min(cbComment, 4)), "%d", value);
  };
  int ws = VLIBCSystem(cmd);
  if (ws == -1 || (WIFEXITED(ws) && WEXITSTATUS(ws) == 127)) {
    *status = kRunNotStarted;
  } else if (WIFEXITED(ws)) {
    if (WEXITSTATUS(ws) == 0) {
      *status = kRunDone;
    } else {
      *status = kRunFailed;
      note(WEXITSTATUS(ws));
    }
  } else if (WIFSTOPPED(ws)) {
    *status = kRunStopped;
    note(WSTOPSIG(ws));
  } else {
    *status = kRunSignalled;
    note(WTERMSIG(ws));
  }
}

}  // namespace vexa::sched
