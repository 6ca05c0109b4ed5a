// Running a shell command line.
#include <sys/wait.h>

#include <vlibc/proc.h>

#include "corelib/internal/shell_run.h"

namespace vexa {

ShellRun shell_result(int status) {
  ShellRun r;
  // A status of -1 means the command never started, so every field of r keeps its default.
  if (status == -1) return r;
  r.started = true;
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

ShellRun shell_run(const char *szCmd) {
  // A null command gives the same default result as a -1 status, without running anything.
  if (!szCmd) return ShellRun{};
  return shell_result(VLIBCSystem(szCmd));
}

}  // namespace vexa
