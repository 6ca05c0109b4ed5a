// Stage A: may the update in the update directory be applied to this appliance?
#include <cstring>

#include "corelib/internal/diag.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/version.h"

namespace {

// Every check up to the installer-environment re-check; the first failing
// check gives the result.
int analyze(int blNetworkInstall, UPDT_VERSION *pNew) {
  int result = UPDT_OK;
  if (UPDTReadPatchVersion(gszUpdateDir, pNew, &result) != 0) return result;

  if (!UPDTCheckSystemPartitionSize(pNew->extractSize)) {
    (void)UPDTMessageSet(
        "System volume is insufficient to extract upgrade patch, please backup all files and "
        "restore to factory default.");
    return UPDT_ERR_BOOTMEDIA_SPACE;
  }

  UPDT_VERSION org{};
  if (UPDTReadSystemVersion("/", &org, &result) != 0 ||
      UPDTCheckUpgradable(&org, pNew, blNetworkInstall, 0, &result) != 0) {
    return result;
  }
  if (std::strncmp(org.unique, pNew->unique, UPDT_UNIQUE_SIZE - 1) != 0) {
    VEXA_LOG("Org Unique = [%s], New Unique=[%s]", org.unique, pNew->unique);
    return UPDT_ERR_COMPANY;
  }
  if (!CheckPackageSize(pNew->packageExtractSize)) return UPDT_ERR_BOOTMEDIA_SPACE;
  if (!blNetworkInstall) return UPDT_OK;

  // Installer environment: the system on the disk must not be newer either.
  if (UPDTMountRootPartition(UPDTSystemDevicePath(), UPDT_TMP_ROOT) != 0) {
    VEXA_LOG("fail to mount root partition at %s", UPDT_TMP_ROOT);
    return UPDT_ERR_MOUNT_ROOT;
  }
  UPDT_VERSION disk{};
  if (UPDTReadSystemVersion(UPDT_TMP_ROOT, &disk, &result) != 0) return UPDT_OK;
  result = UPDT_OK;
  (void)UPDTCheckUpgradable(&disk, pNew, blNetworkInstall, 1, &result);
  return result;
}

}  // namespace

extern "C" int UPDTAnalyze(int blNetworkInstall, UPDT_VERSION *pNew) {
  UPDT_VERSION scratch;
  if (!pNew) pNew = &scratch;
  std::memset(pNew, 0, sizeof *pNew);
  int result = analyze(blNetworkInstall, pNew);
  (void)UPDTUmountRootPartition(UPDT_TMP_ROOT);
  return result;
}
