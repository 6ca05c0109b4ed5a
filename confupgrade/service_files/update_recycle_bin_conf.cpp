// The recycle-bin switch of the settings becomes the shares' own setting.
#include <vlibc/keyvalue.h>
#include <vlibc/list.h>

#include "appliance/share.h"
#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

bool enable_all_shares() {
  ListOwner shares(VLIBCSzListAlloc(1024));
  if (!shares) return false;
  if (VEXAShareRecycleBinSet(VEXA_SHARE_HOME, 1) < 0) return false;
  if (VEXAShareEnum(shares.address(), VEXA_SHARE_ENUM_ALL) < 0) return false;
  for (int i = 0; i < shares.get()->nItem; ++i) {
    if (VEXAShareRecycleBinSet(VLIBCSzListGet(shares.get(), i), 1) < 0) return false;
  }
  return true;
}

}  // namespace

int UpdateRecycleBinConf(void) {
  constexpr const char *kKey = "cifs_recycle_bin_enabled";
  if (VLIBCFileCheckKeyValue(kInfoConf, kKey, "yes", 0) == 1 && !enable_all_shares()) {
    // The key stays, so a later run tries again.
    VEXA_LOG_STATE("Upgrade recycle bin conf failed. ");
    return -1;
  }
  (void)VLIBCFileRemoveKey(kInfoConf, kKey);
  return 0;
}
