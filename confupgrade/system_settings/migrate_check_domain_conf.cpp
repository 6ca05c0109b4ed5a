// A model without domain support leaves a Windows domain it is still joined to.
#include <cstring>

#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>

#include "appliance/domain.h"
#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

int MigrateCheckDomainConf(void) {
  constexpr const char *kName = "MigrateCheckDomainConf";
  // The function goes on only for a model without domain support that is still a member. Both
  // checks are called again for the log line.
  if (IsDomainSupported() || !IsDomainEnabled()) {
    VEXA_LOG("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", kName,
             IsDomainSupported(), IsDomainEnabled());
    return 0;
  }
  // The request is zeroed so that fields not set below are 0, and strncpy keeps the last byte of
  // the name for the terminating zero.
  VEXA_WIN_JOIN req;
  std::memset(&req, 0, sizeof req);
  req.blJoin = 0;
  req.blSkipService = 1;
  std::strncpy(req.szName, "WorkGroup", sizeof req.szName - 1);
  bool ok = true;
  if (VEXAWinJoin1(&req) < 0) {
    VEXA_LOG_STATE("Failed to clear domain info, errno=");
    ok = false;
  } else {
    // Failing to store the joined flag is only logged. The user-home key is changed only if the
    // lock is taken without blocking; otherwise it is left as it is.
    if (VEXAWinDomainJoinedSet(req.blJoin) < 0) VEXA_LOG_STATE("set domain config fail, errno=");
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB, 5) == 0) {
      (void)VLIBCFileSetKeyValue(kInfoConf, "enableduserhome", "no", kInfoFormat);
      (void)VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
    }
  }
  // Only the result of VEXAWinJoin1 decides the return value.
  VEXA_LOG("[%s] %s to removing config of domain", kName, ok ? "Success" : "Failed");
  return ok ? 0 : -1;
}
