// Time-synchronisation switch "run_ntpd" -> "run_ntp_client"; the time
// server is turned off.
#include <vlibc/keyvalue.h>

#include "confupgrade/migration_util.h"
#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

using namespace vexa::confupgrade;

int UpdateNtpdToNtpClient(void) {
  // The " " separator ends the log messages with a space. The rename's result is returned unless
  // the write below fails.
  const int result = rename_info_key("run_ntpd", "run_ntp_client", " ");
  // run_ntp_server is set to no even when the rename failed or found no key; a failed write
  // returns -1 here.
  if (VLIBCFileSetKeyValue(kInfoConf, "run_ntp_server", "no", kInfoFormat) < 0) {
    VEXA_LOG_STATE("Failed to add run_ntp_server in /etc/vexainfo.conf. ");
    return -1;
  }
  return result;
}
