// Setting one key of the main settings file under the settings lock.
#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>

#include "corelib/internal/diag.h"

extern "C" int VLIBCINFOSetKeyValue(const char *szKey, const char *szValue) {
  VEXA_CHECK(szKey && szValue, -1);
  if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB, 5) != 0) return -1;
  const int set = VLIBCFileSetKeyValue("/etc/vexainfo.conf", szKey, szValue, "%s=\"%s\"\n");
  const int unlocked = VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
  return set < 0 || unlocked != 0 ? -1 : 0;
}
