// The installer's question: may the update be installed over the system on the disk?
#include "corelib/internal/diag.h"
#include "updater/globals.h"
#include "updater/result.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

// Leaves /tmpRoot mounted on success; the caller unmounts it after every outcome, a failed mount
// included.
int check_disk() {
  if (UPDTMountRootPartition(UPDTSystemDevicePath(), UPDT_TMP_ROOT) != 0) {
    VEXA_LOG("fail to mount root partition at %s", UPDT_TMP_ROOT);
    return UPDT_ERR_MOUNT_ROOT;
  }
  int result = UPDT_OK;
  UPDT_VERSION disk{}, update{};
  // An unreadable installed version counts as no system, so the update is allowed and the read's
  // code is dropped.
  if (UPDTReadSystemVersion(UPDT_TMP_ROOT, &disk, &result) != 0) return UPDT_OK;  // no system
  result = UPDT_OK;
  if (UPDTReadPatchVersion(gszVolume, &update, &result) != 0) return result;
  // Passes 1 and 1: the age rule is skipped and an equal build number is accepted.
  if (UPDTCheckUpgradable(&disk, &update, 1, 1, &result) != 0) return result;
  return UPDT_OK;
}

}  // namespace

extern "C" int UPDTCheckDiskSystem(void) {
  if (!gblNetworkInstall) {
    VEXA_LOG("Bad parameters: is network install: %d", gblNetworkInstall);
    return -1;
  }
  int result = check_disk();
  (void)UPDTUmountRootPartition(UPDT_TMP_ROOT);
  return result;
}
