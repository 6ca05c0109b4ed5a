// Verifying the installed images against the boot partition's checksum list.
#include <syslog.h>

#include "bootmedia/boot_images.h"
#include "bootmedia/boot_lock.h"
#include "bootmedia/internal/context.h"

extern "C" int VEXABootVerifyPatch(void) {
  if (vexa::boot::context().blGroupUpdate) return 0;
  if (VEXACksumVerify(VEXA_BOOT_MOUNT_POINT, 0) != 0) {
    syslog(LOG_ERR, "%s(%d): fail to copy checksum file.", __func__, __LINE__);
    return -1;
  }
  return 0;
}
