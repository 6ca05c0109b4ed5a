// The update's optional bootloader hook.
#include <cstdio>

#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"
#include "updater/internal/updt_util.h"
#include "updater/driver.h"

namespace {
constexpr const char *kHook = "uboot_do_upd.sh";
}

extern "C" int VEXARedBootUpdCheckAndApply(void) {
  if (!updt::exists(updt::update_dir_file(kHook).c_str())) {
    VEXA_LOG("%s(%d):No %s, skip bootloader update", __func__, __LINE__, kHook);
    return 0;
  }
  char szCmd[128];
  std::snprintf(szCmd, sizeof szCmd, "/bin/sh %s", kHook);
  // The hook decides itself whether the bootloader needs an update; only a
  // shell that cannot be started is a failure.
  if (!vexa::shell_run(szCmd).started) {
    VEXA_LOG("%s(%d):Execute %s Error", __func__, __LINE__, szCmd);
    return -1;
  }
  return 0;
}
