// Replacing, adding or removing one crontab line: VEXAScheduleUpdateCrontab.
#include <vexasched/schedule.h>

#include <sys/stat.h>

#include <vlibc/error.h>
#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/crond.h"

extern "C" int VEXAScheduleUpdateCrontab(const char *szSearch, const char *szLine, int blSignal) try {
  VEXA_CHECK(szSearch, -1);
  const char *crontab = vexa::sched::kCrontab;
  if (szLine) {
    // The crontab must be readable: a missing one is the line-read error
    // (ERR_FILE_OPEN), and no crontab is created. A matching line longer
    // than the 128-byte buffer is no failure: it is replaced, whatever its
    // length. Without a matching line the line is added.
    char found[128];
    if (VLIBCFileGetLine(crontab, szSearch, found, sizeof found, 0) < 0 &&
        VLIBCErrGet() != ERR_BUFFER_TOO_SMALL) {
      syslog(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
    int r = VLIBCFileSetLine(crontab, szSearch, szLine, 0);
    if (r < 0) {
      syslog(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
    if (r == 0 && VLIBCFileAddLine(crontab, nullptr, szLine, LINE_AFTER) < 0) {
      syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
  } else if (VLIBCFileSetLine(crontab, szSearch, nullptr, 0) < 0) {
    syslog(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", __FILE_NAME__, __LINE__,
           VLIBCErrGet());
    return -1;
  }
  (void)::chmod(crontab, 0644);
  if (blSignal == 1 && !vexa::sched::hup_crond())
    syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
  return 0;
} VEXA_ENTRY_CATCH(-1)
