// Keyword update of the time daemon's configuration.
#include <syslog.h>

#include <vexasettings/zone.h>
#include <vlibc/line.h>

#include "corelib/internal/diag.h"

// A null szLine removes the line matching szKeyword. Otherwise a matching line is replaced, or
// szLine is added when none matches. Every library failure is logged with the library's error code
// and returns -1.
extern "C" int VEXATimeUpdateConf(const char *szKeyword, const char *szLine) try {
  VEXA_CHECK(szKeyword, -1);
  if (!szLine) {
    if (VLIBCFileSetLine(SZF_NTP_CONF, szKeyword, nullptr, 0) < 0) {
      syslog(LOG_ERR, "%s (%d) Failed to remove line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
    return 0;
  }
  char line[128];
  // Only the sign of the return value is used: below zero is an error, above zero means a match
  // exists, and zero leads to the add branch.
  const int found = VLIBCFileGetLine(SZF_NTP_CONF, szKeyword, line, sizeof line, 0);
  if (found < 0) {
    syslog(LOG_ERR, "%s (%d) Failed to get line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
    return -1;
  }
  if (found > 0) {
    if (VLIBCFileSetLine(SZF_NTP_CONF, szKeyword, szLine, 0) < 0) {
      syslog(LOG_ERR, "%s (%d) Failed to set line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
  } else if (VLIBCFileAddLine(SZF_NTP_CONF, nullptr, szLine, LINE_AFTER) < 0) {
    syslog(LOG_ERR, "%s (%d) Failed to add line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
