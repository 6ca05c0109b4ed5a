// Removing the crontab line of a system job: VEXAScheduleRemove,
// VEXAScheduleRemoveNoHup.
#include <vexasched/schedule.h>

#include "corelib/internal/diag.h"

namespace {

// Removes the crontab line matched by szSearch, with no replacement line, and returns 0 or -1.
// signal is 1 for VEXAScheduleRemove and 0 for the NoHup form.
int remove_schedule(const char *func, const char *szSearch, int signal) {
  VEXA_CHECK(szSearch, -1);
  if (VEXAScheduleUpdateCrontab(szSearch, nullptr, signal) != 0) {
    syslog(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab", func, __LINE__);
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int VEXAScheduleRemove(const char *szSearch) try {
  return remove_schedule(__func__, szSearch, 1);
} VEXA_ENTRY_CATCH(-1)

extern "C" int VEXAScheduleRemoveNoHup(const char *szSearch) try {
  return remove_schedule(__func__, szSearch, 0);
} VEXA_ENTRY_CATCH(-1)
