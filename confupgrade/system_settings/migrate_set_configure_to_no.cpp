// The system counts as not configured unless an installation marker exists.
#include <vlibc/file_util.h>
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

int MigrateSetConfigureToNo(void) {
  // Either marker file leaves "configured" as it is and returns 0.
  if (VLIBCFileIsRegular("/.WEBINST_OK") || VLIBCFileIsRegular("/.GRINST_OK")) return 0;
  // Otherwise "configured" is forced to no, and only a failed write returns -1.
  if (VLIBCINFOSetKeyValue("configured", "no") < 0) {
    VEXA_LOG("[%s] Failed to set 'configured' of /etc/vexainfo.conf to no", "MigrateSetConfigureToNo");
    return -1;
  }
  VEXA_LOG("[%s] Success to set 'configured' of /etc/vexainfo.conf to no", "MigrateSetConfigureToNo");
  return 0;
}
