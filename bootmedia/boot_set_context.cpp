// The context of the boot-media operations.
#include "bootmedia/context.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/shell_run.h"

namespace vexa::boot {
namespace {

UPDT_BOOT_CONTEXT current{};

// Without a runner of the caller: the shell, success only for exit status 0.
int shell_execute(const char *cmd) { return vexa::shell_run(cmd).ok() ? 0 : -1; }

}  // namespace

const UPDT_BOOT_CONTEXT &context() { return current; }

int execute(const char *cmd) {
  return current.pfnExecute ? current.pfnExecute(cmd) : shell_execute(cmd);
}

void report_progress(char stage, int value) {
  if (current.pfnProgress) (void)current.pfnProgress(stage, value);
}

}  // namespace vexa::boot

extern "C" void UPDTBootSetContext(const UPDT_BOOT_CONTEXT *pCtx) {
  using vexa::boot::current;
  current = pCtx ? *pCtx : UPDT_BOOT_CONTEXT{};
  current.szUpdateDir[sizeof current.szUpdateDir - 1] = '\0';
  current.szVolume[sizeof current.szVolume - 1] = '\0';
}
