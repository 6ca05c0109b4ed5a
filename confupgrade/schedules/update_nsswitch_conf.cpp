// The name-service switch of a directory (LDAP) or domain (winbind) member.
#include <vlibc/keyvalue.h>

#include "appliance/nsswitch.h"
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

// LDAP binding takes precedence over domain membership. When neither flag is "yes", nothing
// changes and 0 is returned. Only a failed VEXANsswitchSet returns -1.
int UpdateNsswitchConf(void) {
  if (VLIBCFileCheckKeyValue(kInfoConf, "ldapbinded", "yes", 0) == 1) {
    if (VEXANsswitchSet("ldap") < 0) {
      VEXA_LOG("Failed to set ldap to [%s]", VEXA_NSSWITCH_CONF);
      return -1;
    }
  } else if (VLIBCFileCheckKeyValue(kInfoConf, "domainjoined", "yes", 0) == 1) {
    if (VEXANsswitchSet("winbind") < 0) {
      VEXA_LOG("Failed to set winbind to [%s]", VEXA_NSSWITCH_CONF);
      return -1;
    }
  }
  return 0;
}
