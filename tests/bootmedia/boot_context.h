// The boot-media context set up as the update driver sets it: reports go to
// the progress file, command lines run through UPDTExecute.
#pragma once

#include <cstdio>
#include <string>

#include "bootmedia/context.h"
#include "bootmedia/patch_info.h"
#include "updater/execute.h"
#include "updater/report.h"

namespace vtest {

struct BootContext {
  std::string update_dir;
  std::string volume = "/volume1";
  bool junior = false;
  bool group = false;
};

inline BootContext &boot_context() {
  static BootContext c;
  return c;
}

// Hands boot_context() to the boot media; call again after changing it.
inline void apply_boot_context() {
  BootContext &c = boot_context();
  UPDT_BOOT_CONTEXT ctx{};
  std::snprintf(ctx.szUpdateDir, sizeof ctx.szUpdateDir, "%s", c.update_dir.c_str());
  std::snprintf(ctx.szVolume, sizeof ctx.szVolume, "%s", c.volume.c_str());
  ctx.blJunior = c.junior;
  ctx.blGroupUpdate = c.group;
  ctx.pfnProgress = UPDTProgressWrite;
  ctx.pfnExecute = UPDTExecute;
  UPDTBootSetContext(&ctx);
}

// The flash directory device UPDTSelectPatchInfo chose.
inline const char *flash_device() { return UPDTFlashDirectoryDevice(); }

inline void set_update_dir(const std::string &dir) {
  boot_context().update_dir = dir;
  apply_boot_context();
}

}  // namespace vtest
