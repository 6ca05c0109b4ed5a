// Number of network ports copied from the factory defaults.
#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int MigrateCheckInfoMaxLanPort(void) {
  constexpr const char *kName = "MigrateCheckInfoMaxLanPort";
  char value[32] = {};
  bool ok = false;
  // A result of 0 or less (the key is missing or the defaults can't be read) fails before anything
  // is written; the library's last error code, file and line are logged.
  if (VLIBCFileGetKeyValue(kInfoDefaults, "maxlanport", value, sizeof value, 0) <= 0) {
    VEXA_LOG("[%s] failed to get maxlanport from /etc.defaults/vexainfo.conf errno=[0x%04X %s:%d]",
             kName, VLIBCErrGet(), vexa::diag::err_file(), VLIBCErrGetLine());
  } else if (VLIBCFileSetKeyValue(kInfoConf, "maxlanport", value, kInfoFormat) < 0) {
    VEXA_LOG("[%s] failed to set maxlanport(%s) into /etc/vexainfo.conf errno=[0x%04X %s:%d]",
             kName, value, VLIBCErrGet(), vexa::diag::err_file(), VLIBCErrGetLine());
  } else {
    ok = true;
  }
  // Every path ends with one summary line, and 0 is returned only when both the read and the write
  // succeeded.
  VEXA_LOG("[%s] %s !", kName, ok ? "Success" : "Failed");
  return ok ? 0 : -1;
}
