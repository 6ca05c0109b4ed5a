// Time-synchronisation switch "run_ntpdate" -> "run_ntpd".
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int UpdateNtpToNtpd(void) {
  char value[32] = {};
  int result = 0;
  if (VLIBCFileGetKeyValue(kInfoConf, "run_ntpdate", value, sizeof value, 0) <= 0) {
    VEXA_LOG_STATE("Failed to get run_ntpdate in /etc/vexainfo.conf.");
  } else if (VLIBCFileSetKeyValue(kInfoConf, "run_ntpd", value, kInfoFormat) < 0) {
    // The old key stays, so the setting is not lost and a later run retries.
    VEXA_LOG_STATE("Failed to add run_ntpd in /etc/vexainfo.conf.");
    result = -1;
  } else if (VLIBCFileRemoveKey(kInfoConf, "run_ntpdate") < 0) {
    VEXA_LOG_STATE("Failed to remove run_ntpdate in /etc/vexainfo.conf.");
    result = -1;
  }
  VEXA_LOG("updater: %s, err=%d", "UpdateNtpToNtpd", result);
  return result;
}
