// Whether an internal data volume has room for the update's add-on packages.
#include <cstdio>

#include <vlibc/error.h>
#include <vlibc/list.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/list_owner.h"
#include "updater/internal/volumes.h"
#include "updater/internal/updt_util.h"
#include "updater/report.h"
#include "updater/version.h"

namespace {

// cKBRequired is in KB. True when some internal volume has strictly more free KB than that, or
// when no internal volume is listed.
bool package_space_ok(int64_t cKBRequired) {
  vexa::ListOwner list(VLIBCSzListAlloc(1024));
  // A failed list allocation counts as no room, without setting a message.
  if (!list) return false;
  if (updt::mounted_volumes(list.address()) < 0) {
    VEXA_LOG("Failed to enumerate file system path, errno=%d \n", VLIBCErrGet());
    return false;
  }
  int nExternal = 0;
  bool roomy = false;
  // Stops at the first internal volume with room.
  for (int i = 0; i < list->nItem && !roomy; ++i) {
    const char *szPath = VLIBCSzListGet(list.get(), i);
    if (!updt::is_internal_volume(szPath)) {
      ++nExternal;
      continue;
    }
    // Bytes are truncated to KB: 2,049,000 bytes give 2000 KB, which does not pass a requirement
    // of 2000 KB.
    roomy = static_cast<int64_t>(updt::avail_bytes(szPath) / 1024) > cKBRequired;
  }
  // An empty list also passes: 0 external items equal 0 items.
  if (nExternal == list->nItem) return true;  // nothing but external volumes, or none at all
  VEXA_LOG("[%s] Find [%d] internal volume, external volume count= [%d]", "CheckPackageSize",
           list->nItem, nExternal);
  if (roomy) return true;
  char szMsg[256];
  std::snprintf(szMsg, sizeof szMsg,
                "Insufficient capacity for update. Please make sure the volume has at least %.2f MB "
                "available.",
                static_cast<double>(cKBRequired / 1024 + 1));
  (void)UPDTMessageSet(szMsg);
  return false;
}

}  // namespace

extern "C" int CheckPackageSize(int64_t cKBPackage) {
  // The required space is twice the package size: a 500 KB package needs more than 1000 KB free.
  bool ok = package_space_ok(2 * cKBPackage);
  VEXA_LOG("%s, err=%d", "CheckPackageSize", ok ? 0 : -1);
  return ok ? 1 : 0;
}
