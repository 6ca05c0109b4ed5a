// Blanks root's password field in the shadow file.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <vlibc/proc.h>

#include "confupgrade/credentials.h"
#include "corelib/internal/diag.h"

int UpdateShadowRootPasswd(void) {
  char szBackup[4096];
  std::snprintf(szBackup, sizeof szBackup, "%s.%u", UPDT_SHADOW,
                static_cast<unsigned>(std::time(nullptr)));
  if (VLIBCExec("/bin/cp", UPDT_SHADOW, szBackup, nullptr, nullptr) != 0) {
    VEXA_LOG_STATE("Failed to backup %s ", UPDT_SHADOW);
    return 0;
  }
  // Only root's line changes; sed copies every other line as it is.
  if (VLIBCExec("/bin/sed", "-i", "s/^root:[^:]*/root:\\*/", UPDT_SHADOW, nullptr) == 0) {
    (void)::unlink(szBackup);
    return 0;
  }
  VEXA_LOG_STATE("Failed to replace root's password ");
  if (VLIBCExec("/bin/cp", szBackup, UPDT_SHADOW, nullptr, nullptr) != 0) {
    VEXA_LOG_STATE("Failed to restore %s ", UPDT_SHADOW);
  }
  return 0;
}
