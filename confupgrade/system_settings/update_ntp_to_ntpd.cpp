// Time-synchronisation switch "run_ntpdate" -> "run_ntpd".
#include "confupgrade/migration_util.h"
#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

int UpdateNtpToNtpd(void) {
  // The empty separator adds nothing to the log messages. A missing old key gives 0, and a failed
  // add or remove gives -1.
  const int result = vexa::confupgrade::rename_info_key("run_ntpdate", "run_ntpd", "");
  VEXA_LOG("updater: %s, err=%d", "UpdateNtpToNtpd", result);
  return result;
}
