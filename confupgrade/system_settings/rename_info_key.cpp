// Renaming a key of the settings file, keeping its value.
#include <vlibc/keyvalue.h>

#include "confupgrade/migration_util.h"
#include "corelib/internal/diag.h"

namespace vexa::confupgrade {

int rename_info_key(const char *from, const char *to, const char *sep) {
  char value[32] = {};
  if (VLIBCFileGetKeyValue(kInfoConf, from, value, sizeof value, 0) <= 0) {
    VEXA_LOG_STATE("Failed to get %s in /etc/vexainfo.conf.%s", from, sep);
    return 0;
  }
  if (VLIBCFileSetKeyValue(kInfoConf, to, value, kInfoFormat) < 0) {
    // The old key stays, so the setting is not lost and a later run retries.
    VEXA_LOG_STATE("Failed to add %s in /etc/vexainfo.conf.%s", to, sep);
    return -1;
  }
  if (VLIBCFileRemoveKey(kInfoConf, from) < 0) {
    VEXA_LOG_STATE("Failed to remove %s in /etc/vexainfo.conf.%s", from, sep);
    return -1;
  }
  return 0;
}

}  // namespace vexa::confupgrade
