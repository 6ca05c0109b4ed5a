// The driver's state handed to the boot media.
#include <cstdio>

#include <bootmedia/context.h>
#include <bootmedia/patch_info.h>

#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/internal/boot_media_setup.h"
#include "updater/internal/updt_util.h"
#include "updater/report.h"

// The boot-media buffers must be at least as large as the driver's own buffers, so the snprintf
// copies in select_plan and set_boot_context never cut a path or device name that fits its global.
static_assert(UPDT_BOOT_DIR_SIZE >= UPDT_UPDATE_DIR_SIZE && UPDT_BOOT_VOLUME_SIZE >= UPDT_VOLUME_SIZE &&
              UPDT_DEV_MTD_SIZE >= UPDT_FIS_DEVICE_SIZE);

namespace updt {

// No check is made on name: gszUpdateDir "/volume1/upd" and "a.bin" give "/volume1/upd/a.bin".
std::string update_dir_file(const char *name) { return std::string(gszUpdateDir) + "/" + name; }

std::string select_plan(bool usbBoot, bool junior) {
  UPDTSelectPatchInfo(usbBoot, junior);
  std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "%s", UPDTFlashDirectoryDevice());
  // Returns a copy, so the caller's value does not follow later writes to the global.
  return gszDevMtdPartition;
}

void set_boot_context(bool progress) {
  // Value-initialized, so any context field not set below is zero or null.
  UPDT_BOOT_CONTEXT ctx{};
  std::snprintf(ctx.szUpdateDir, sizeof ctx.szUpdateDir, "%s", gszUpdateDir);
  std::snprintf(ctx.szVolume, sizeof ctx.szVolume, "%s", gszVolume);
  ctx.blJunior = gblJunior;
  ctx.blGroupUpdate = gblGroupUpdate;
  // A null callback leaves the boot media without progress reports.
  ctx.pfnProgress = progress ? UPDTProgressWrite : nullptr;
  ctx.pfnExecute = UPDTExecute;
  UPDTBootSetContext(&ctx);
}

}  // namespace updt
