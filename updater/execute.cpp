// Shell command lines of the update, waited for.
#include <cstdlib>
#include <syslog.h>

#include "corelib/internal/diag.h"
#include "updater/execute.h"

extern "C" int UPDTExecute(const char *szCmd) {
  if (!szCmd) return -1;
  int status = std::system(szCmd);
  if (status == -1) {
    VEXA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, -1);
    return -1;
  }
  int ret = status / 256;
  if (ret != 0) {
    VEXA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, ret);
    return -1;
  }
  return 0;
}
