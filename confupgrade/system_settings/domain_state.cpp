// Whether the model supports Windows domains and whether it is a member.
#include <vlibc/keyvalue.h>

#include "appliance/domain.h"
#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

int IsDomainSupported(void) {
  return VLIBCFileCheckKeyValue(vexa::confupgrade::kInfoDefaults, "supportdomain", "yes", 0) == 1 ? 1 : 0;
}

int IsDomainEnabled(void) {
  char name[256] = {};
  int enabled = 0;
  if (WINIQuery1(name, sizeof name, &enabled, nullptr) < 0) {
    VEXA_LOG_STATE("Failed to WINIQuery1.");
    return 0;
  }
  return enabled;
}
