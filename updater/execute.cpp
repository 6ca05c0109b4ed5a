// Shell command lines of the update, waited for.
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"
#include "updater/execute.h"

extern "C" int UPDTExecute(const char *szCmd) {
  if (!szCmd) return -1;
  const vexa::ShellRun run = vexa::shell_run(szCmd);
  if (!run.started) {
    VEXA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, -1);
    return -1;
  }
  // A shell ended by a signal did not finish the command line (the decompressor
  // of stage C cut short leaves a truncated archive): a failure, logged as the
  // shells report it, 128 + the signal.
  const int ret = run.signal ? 128 + run.signal : run.exit_code;
  if (ret != 0) {
    VEXA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, ret);
    return -1;
  }
  return 0;
}
