// Replace the first line containing a text, or append the new line.
#include <vlibc/line.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

int ReplaceOrAddLine(const char *szFile, const char *szOld, const char *szNew) {
  const int r = VLIBCFileSetLine(szFile, szOld, szNew, 0);
  if (r < 0) {
    VEXA_LOG_STATE("Failed to replace %s to %s in %s.", szOld, szNew, szFile);
    return -1;
  }
  if (r == 0 && VLIBCFileAddLine(szFile, nullptr, szNew, LINE_AFTER) < 0) {
    VEXA_LOG_STATE("Failed to add line [%s] to %s", szNew, szFile);
    return -1;
  }
  return 0;
}
