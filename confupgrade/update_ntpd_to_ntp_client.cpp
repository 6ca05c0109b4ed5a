// Time-synchronisation switch "run_ntpd" -> "run_ntp_client"; the time
// server is turned off.
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int UpdateNtpdToNtpClient(void) {
  char value[32] = {};
  int result = 0;
  if (VLIBCFileGetKeyValue(kInfoConf, "run_ntpd", value, sizeof value, 0) <= 0) {
    VEXA_LOG_STATE("Failed to get run_ntpd in /etc/vexainfo.conf. ");
  } else if (VLIBCFileSetKeyValue(kInfoConf, "run_ntp_client", value, kInfoFormat) < 0) {
    // The old key stays, so the setting is not lost and a later run retries.
    VEXA_LOG_STATE("Failed to add run_ntp_client in /etc/vexainfo.conf. ");
    result = -1;
  } else if (VLIBCFileRemoveKey(kInfoConf, "run_ntpd") < 0) {
    VEXA_LOG_STATE("Failed to remove run_ntpd in /etc/vexainfo.conf. ");
    result = -1;
  }
  if (VLIBCFileSetKeyValue(kInfoConf, "run_ntp_server", "no", kInfoFormat) < 0) {
    VEXA_LOG_STATE("Failed to add run_ntp_server in /etc/vexainfo.conf. ");
    return -1;
  }
  return result;
}
