// Domain state of the file-sharing configuration.
#include <cstring>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>
#include <vlibc/section.h>

#include "appliance/domain.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

namespace {

// "runsamba" of the settings file, read under the settings lock.
int samba_running() {
  // A shared lock that does not block; if it is not taken, Samba counts as not running.
  if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SH_NB, 10) != 0) return 0;
  // Any result other than 1, errors included, reads as "not running".
  const int yes = VLIBCFileCheckKeyValue("/etc/vexainfo.conf", "runsamba", "yes", 0) == 1;
  (void)VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
  return yes ? 1 : 0;
}

}  // namespace

// Reads the "global" section: the name is "realm" when security is "ads" and "workgroup"
// otherwise, and enabled is 1 for "ads" or "domain"; pblSambaRunning may be null.
int WINIQuery1(char *szName, int cbName, int *pblEnabled, int *pblSambaRunning) {
  VEXA_CHECK_PTR_LOG(szName, -1);
  VEXA_CHECK_LOG(0 < cbName, cbName, -1);
  VEXA_CHECK_PTR_LOG(pblEnabled, -1);
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (VLIBCFileGetSection(VEXA_SMB_CONF, "global", hash.address()) < 0) {
    VEXA_LOG("VLIBCFileGetSection failed [%X]!!", VLIBCErrGet());
    return -1;
  }
  const char *security = VLIBCSzHashGetValue(hash.get(), "security");
  if (!security) {
    VEXA_LOG("key [security] not found or error!!");
    return -1;
  }
  const bool ads = std::strcmp(security, "ads") == 0;
  const char *key = ads ? "realm" : "workgroup";
  const char *name = VLIBCSzHashGetValue(hash.get(), key);
  if (!name) {
    VEXA_LOG("key [%s] not found or error!!", key);
    return -1;
  }
  // Zeroing first and copying at most cbName-1 bytes keeps szName terminated and cuts longer names
  // short; with cbName 1 it is empty.
  std::memset(szName, 0, static_cast<size_t>(cbName));
  std::strncpy(szName, name, static_cast<size_t>(cbName) - 1);
  *pblEnabled = ads || std::strcmp(security, "domain") == 0 ? 1 : 0;
  if (pblSambaRunning) *pblSambaRunning = samba_running();
  return 0;
}
