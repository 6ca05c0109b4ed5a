// The rules deciding whether an update may be applied over an installed system.
#include <cstdio>

#include "corelib/internal/diag.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/version.h"

extern "C" int UPDTCheckUpgradable(const UPDT_VERSION *pOrg, const UPDT_VERSION *pNew,
                                   int blNetworkInstall, int blEqualBuildAllowed, int *pResult) {
  // A missing argument returns -1 without writing *pResult.
  if (!pOrg || !pNew || !pResult) {
    VEXA_LOG("bad parameters");
    return -1;
  }
  // A major version of 1 or less on either side is refused with 13 before any other rule.
  if (pOrg->majorVersion <= 1 || pNew->majorVersion <= 1) {
    VEXA_LOG("orgMajorVersion=%d, patch version: %d", pOrg->majorVersion, pNew->majorVersion);
    *pResult = UPDT_ERR_PATCH;
    return -1;
  }
  // Version 300 gets the second message, 150 the first.
  if (!blNetworkInstall && pOrg->version < 400) {
    // Too old for a direct update: the user must go through an intermediate version.
    VEXA_LOG("orgNWXVersion=%d", pOrg->version);
    (void)UPDTMessageSet(pOrg->version <= 200 ? "Please upgrade to NWX 2.2 first."
                                              : "Please upgrade to NWX 4.0 first.");
    *pResult = UPDT_ERR_UPDATE;
    return -1;
  }
  // With blEqualBuildAllowed set, builds 100 over 100 pass; without it they are refused, and build
  // 99 over 100 is always refused.
  bool refused = blEqualBuildAllowed ? pNew->buildNumber < pOrg->buildNumber
                                     : pNew->buildNumber <= pOrg->buildNumber;
  VEXA_LOG("orgBuildNumber = %d, newBuildNumber=%d", pOrg->buildNumber, pNew->buildNumber);
  if (refused) {
    *pResult = UPDT_ERR_VERSION;
    return -1;
  }
  char szLine[256];
  // Text longer than szLine is cut by snprintf.
  std::snprintf(szLine, sizeof szLine, "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d",
                pOrg->majorVersion, pOrg->minorVersion, pOrg->buildPhase, pOrg->buildNumber,
                pNew->majorVersion, pNew->minorVersion, pNew->buildPhase, pNew->buildNumber);
  // Only accepted updates reach the update log.
  UPDTLogAppend(szLine);
  return 0;
}
