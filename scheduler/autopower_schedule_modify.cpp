// Changing the entry that a power task id names: VEXAAutoPowerScheduleModify.
#include <vexasched/autopower.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/power_sched.h"

namespace vexa::sched::power {

int schedule_modify_locked(long id, const VEXA_SCHED_TASK *task) {
  auto decoded = decode_id(id);
  if (!decoded) return 0;
  // Refused before anything is read or written: the schedule, its
  // power-off crontab lines and the hardware stay as they are.
  if (task && !task_fits_entry(*task)) return -1;
  const int list = decoded->list;
  VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX + 1];
  int n = VEXAAutoPowerConfGet(list, VEXA_POWER_SCHED_MAX, entries);
  if (n < 0) {
    VEXA_LOG_STATE("Get auto poweron conf failed. ");
    return -1;
  }
  int found = -1;
  for (int i = 0; i < n && found < 0; ++i)
    if (task_id(list, entries[i]) == id) found = i;
  if (task) {
    VEXA_POWER_SCHED e = entry_from_task(*task);
    if (found >= 0) {
      entries[found] = e;
    } else {
      entries[n++] = e;  // a 101st entry is refused by the write below
    }
  } else {
    if (found < 0) return 0;
    for (int i = found; i + 1 < n; ++i) entries[i] = entries[i + 1];
    --n;
  }
  if (conf_set_locked(list, n, entries) < 0) {
    VEXA_LOG_STATE("VEXAAutoPowerConfSet failed. num:[%d] ", n);
    return -1;
  }
  return 1;
}

}  // namespace vexa::sched::power

extern "C" int VEXAAutoPowerScheduleModify(long id, const VEXA_SCHED_TASK *pTask) try {
  vexa::sched::FileLock lock;
  if (!lock.take(vexa::sched::kPowerSchedLock)) return -1;
  return vexa::sched::power::schedule_modify_locked(id, pTask);
} VEXA_ENTRY_CATCH(-1)
