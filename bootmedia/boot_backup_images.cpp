// Saving the boot partition's current images on the data volume.
#include <syslog.h>
#include <unistd.h>

#include <platform/device_io.h>

#include "bootmedia/boot_images.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/internal/boot_paths.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shared_dir.h"
#include "corelib/internal/shell_quote.h"

namespace {

int backup() {
  using vexa::shell_quote;
  std::string dir = vexa::boot::image_backup_dir();
  // A real directory of root's on the volume, made afresh when anything
  // else stands at its name (a link would take the saved images, and the
  // restore would read them, elsewhere).
  if (!vexa::own_dir(dir.c_str(), 0755)) {
    VEXA_LOG("fail to create %s.", VEXA_BOOT_BACKUP_DIR);
    return -1;
  }
  for (const UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
    if (!row.fneedupdate) continue;
    // A backup left by an earlier run must not stand in for this one: the
    // restore puts back whatever it finds here.
    std::string saved = vexa::boot::image_backup(row.file);
    (void)::unlink(saved.c_str());
    std::string from = vexa::boot::boot_image(row.file);
    if (VEXAFileCopy(from.c_str(), saved.c_str()) == 0) continue;
    (void)::unlink(saved.c_str());
    if (row.frequired) {
      VEXA_LOG("fail to backup images. %s [%m]", from.c_str());
      return -1;
    }
    // An optional image the boot partition does not have yet: nothing to save.
  }
  // The partition's own checksum list is saved beside the images, so that a
  // rollback leaves the boot partition exactly as it was.
  std::string list = vexa::boot::image_backup(VEXA_CKSUM_LIST);
  (void)::unlink(list.c_str());
  std::string from = vexa::boot::boot_image(VEXA_CKSUM_LIST);
  if (::access(from.c_str(), F_OK) == 0) {
    if (VEXAFileCopy(from.c_str(), list.c_str()) != 0) {
      (void)::unlink(list.c_str());
      VEXA_LOG("fail to backup images. %s [%m]", from.c_str());
      return -1;
    }
  }
  return 0;
}

}  // namespace

extern "C" int VEXABootBackupImages(void) {
  try {
    return backup();
  } VEXA_ENTRY_CATCH(-1)
}
