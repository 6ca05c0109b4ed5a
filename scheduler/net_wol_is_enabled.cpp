// Whether Wake-on-LAN is on for an interface: VEXANetWolIsEnabled.
#include <vexasched/autopower.h>

#include <cstdio>
#include <cstring>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"

// Returns 1 only when the defaults file says support_wol=yes and the interface has a
// <name>_wol_options key whose value is not "d"; anything else, a null name included, gives 0.
extern "C" int VEXANetWolIsEnabled(const char *szIf) {
  VEXA_CHECK_PTR_LOG(szIf, 0);
  if (VLIBCFileCheckKeyValue("/etc.defaults/vexainfo.conf", "support_wol", "yes", 0) != 1)
    return 0;
  char key[64];
  // A long interface name is cut so the key fits its 64 bytes.
  std::snprintf(key, sizeof key, "%s%s", szIf, "_wol_options");
  char value[32] = {};
  if (VLIBCFileGetKeyValue("/etc/vexainfo.conf", key, value, sizeof value, 0) <= 0) return 0;
  return std::strcmp(value, "d") != 0 ? 1 : 0;
}
