// Writing the crontab line of a schedule record: VEXAScheduleSet,
// VEXAScheduleSetNoHup.
#include <vexasched/schedule.h>

#include <sys/stat.h>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/schedule_line.h"

// Writes the line without the hang-up; an invalid record fails with ERR_BAD_PARAMETER before the
// crontab is touched.
extern "C" int VEXAScheduleSetNoHup(const VEXASCHEDULE *pSchedule, int blAppend) try {
  VEXA_CHECK(pSchedule, -1);
  if (!vexa::sched::schedule_valid(*pSchedule)) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    vexa::sched::log_schedule_invalid(__func__, __LINE__, *pSchedule);
    return -1;
  }
  char line[1024];
  vexa::sched::schedule_line(*pSchedule, line);
  // Appending adds a new line and resets the file mode to 0644; otherwise the line matching the
  // command is replaced through VEXAScheduleUpdateCrontab.
  if (blAppend) {
    if (VLIBCFileAddLine(vexa::sched::kCrontab, nullptr, line, LINE_AFTER) < 0) {
      syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__, __LINE__,
             VLIBCErrGet());
      return -1;
    }
    (void)::chmod(vexa::sched::kCrontab, 0644);
  } else if (VEXAScheduleUpdateCrontab(pSchedule->command, line, 0) != 0) {
    syslog(LOG_ERR, "%s(%d): fail to set the schedule to /etc/crontab", __func__, __LINE__);
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)

extern "C" int VEXAScheduleSet(const VEXASCHEDULE *pSchedule, int blAppend) try {
  VEXA_CHECK(pSchedule, -1);
  if (!vexa::sched::schedule_valid(*pSchedule)) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    vexa::sched::log_schedule_invalid(__func__, __LINE__, *pSchedule);
    return -1;
  }
  // The record is validated here too, so a failure is logged under this function's name. The
  // hang-up follows only a successful write, and its failure is only logged, still returning 0.
  if (VEXAScheduleSetNoHup(pSchedule, blAppend) != 0) return -1;
  if (!vexa::sched::hup_crond())
    syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
  return 0;
} VEXA_ENTRY_CATCH(-1)
