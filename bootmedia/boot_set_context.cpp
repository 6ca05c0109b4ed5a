// The context of the boot-media operations.
#include "bootmedia/context.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/shell_run.h"

namespace vexa::boot {
namespace {

// The flash directory device when the caller gives no buffer of its own.
char own_device[16] = "";

UPDT_BOOT_CONTEXT empty_context() {
  UPDT_BOOT_CONTEXT c{};
  c.szUpdateDir = "";
  c.szVolume = "";
  c.szDevMtdPartition = own_device;
  c.cbDevMtdPartition = sizeof own_device;
  return c;
}

UPDT_BOOT_CONTEXT current = empty_context();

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
  current = pCtx ? *pCtx : vexa::boot::empty_context();
  vexa::boot::own_device[0] = '\0';
  if (!current.szUpdateDir) current.szUpdateDir = "";
  if (!current.szVolume) current.szVolume = "";
  if (!current.szDevMtdPartition || current.cbDevMtdPartition == 0) {
    current.szDevMtdPartition = vexa::boot::own_device;
    current.cbDevMtdPartition = sizeof vexa::boot::own_device;
  }
}
