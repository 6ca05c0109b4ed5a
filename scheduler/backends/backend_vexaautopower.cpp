// The backend "vexaautopower": the entries of the power schedule shown as
// tasks. A power task is never stored as a task; its id follows its list and
// content, and every read builds it afresh from the entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vexasched/autopower.h>
#include <vexasched/schedule.h>
#include <vexasched/sync.h>
#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/power_sched.h"
#include "scheduler/internal/task_params.h"
#include "corelib/internal/fixed_text.h"

namespace vexa::sched {
namespace {

using namespace power;

// The registry calls this with the backend's own name; any other name is refused with -1.
int init(const char *name) {
  if (std::strcmp(name, "vexaautopower") != 0) {
    VEXA_LOG("backend name is mismatch for vexaautopower!! [%s]", name);
    return -1;
  }
  return 0;
}

// Any id that decodes as a power id counts as this backend's, whether or not an entry still holds
// it.
int is_mine(long id) { return decode_id(id) ? 1 : 0; }

// Fills the task with fixed power defaults through a temporary hash; the app name marker tags it
// as a power task. Returns 0, or -1 when the hash can't be allocated, set or converted.
int get_default(PVEXA_SCHED_TASK task) {
  HashOwner hash(VLIBCSzHashAlloc(512));
  if (!hash) {
    VEXA_LOG_STATE("Alloc hash failed. ");
    return -1;
  }
  const char *pairs[][2] = {
      {"id", "-1"},        {"name", "Power"},     {"run hour", "0"},   {"run min", "0"},
      {"start year", "0"}, {"start month", "0"},  {"start day", "0"},  {"app", ""},
      {"app name", "#schedule:power_on_off#"},    {"action", ""},      {"cmd", ""},
      {"state", "enabled"},                       {"type", "daily"},
  };
  for (auto &p : pairs)
    if (VLIBCSzHashSetValue(hash.address(), p[0], p[1]) < 0) return -1;
  return task_from_hash(hash.get(), *task) ? 0 : -1;
}

int get_by_id(long id, PVEXA_SCHED_TASK task) {
  // The backend is set first, so the task is tagged even when 0 or -1 is returned.
  task->backend = VEXA_SCHED_BACKEND_AUTOPOWER;
  auto decoded = decode_id(id);
  if (!decoded) return 0;
  VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX];
  int n = VEXAAutoPowerConfGet(decoded->list, VEXA_POWER_SCHED_MAX, entries);
  if (n < 0) {
    VEXA_LOG_STATE("Get auto poweron conf failed. ");
    return -1;
  }
  int i = 0;
  while (i < n && task_id(decoded->list, entries[i]) != id) ++i;
  if (i == n) return 0;
  if (get_default(task) != 0) {
    VEXA_LOG_STATE("Get default failed. ");
    return -1;
  }
  std::snprintf(task->name, sizeof task->name, "Power%s %d",
                decoded->list == VEXA_POWER_LIST_ON ? "on" : "off", i);
  task->id = id;
  task_from_entry(decoded->list, entries[i], *task);
  // A failure to compute the next trigger fails the whole read, though the task is already filled.
  if (VEXASchedTaskNextTrigger(task) != 0) {
    VEXA_LOG_STATE("Failed to obtain next trigger time. id:[%ld]. ", id);
    return -1;
  }
  return 1;
}

// Frees a chain of tasks linked by next, each one from calloc.
void free_tasks(PVEXA_SCHED_TASK t) {
  while (t) {
    PVEXA_SCHED_TASK next = t->next;
    std::free(t);
    t = next;
  }
}

// Turns every entry of the on list, then of the off list, into a task and adds the kept ones after
// the caller's existing chain. Returns the number kept; on failure everything built so far is
// freed, -1 is returned and the caller's chain is unchanged.
int list(PVEXA_SCHED_TASK *head, TaskFilter filter) {
  PVEXA_SCHED_TASK collected = nullptr;
  int count = 0;
  for (int l = VEXA_POWER_LIST_ON; l <= VEXA_POWER_LIST_OFF; ++l) {
    VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX];
    int n = VEXAAutoPowerConfGet(l, VEXA_POWER_SCHED_MAX, entries);
    if (n < 0) {
      VEXA_LOG_STATE("Get auto poweron conf failed. ");
      free_tasks(collected);
      return -1;
    }
    for (int j = 0; j < n; ++j) {
      auto *t = static_cast<PVEXA_SCHED_TASK>(std::calloc(1, sizeof(VEXA_SCHED_TASK)));
      if (!t) {
        VEXA_LOG("malloc VEXA_SCHED_TASK failed.");
        VEXA_ERR(ERR_OUT_OF_MEMORY);
        free_tasks(collected);
        return -1;
      }
      if (get_default(t) != 0) {
        VEXA_LOG_STATE("Get default failed. ");
        std::free(t);
        free_tasks(collected);
        return -1;
      }
      std::snprintf(t->name, sizeof t->name, "Power%s task %d", l == VEXA_POWER_LIST_ON ? "On" : "Off", j);
      t->id = task_id(l, entries[j]);
      task_from_entry(l, entries[j], *t);
      // Tasks the filter rejects are freed and not counted.
      if (filter && !filter(t)) {
        std::free(t);
        continue;
      }
      // Prepending reverses the order: with on entries A and B and off entry C, the chain is C, B,
      // A.
      t->next = collected;  // kept tasks go to the front
      collected = t;
      ++count;
    }
  }
  // With nothing kept, *head is left as it was.
  if (!collected) return 0;
  PVEXA_SCHED_TASK *end = head;
  while (*end) end = &(*end)->next;
  *end = collected;
  return count;
}

// Reprograms the power-on hardware and the power-off crontab lines from the
// file; the caller holds the power schedule's lock.
int sync_locked() {
  // The power-on side is programmed first; a failure there returns before the crontab is touched.
  if (VEXAAutoPowerOnSet() != 0) {
    VEXA_LOG_STATE("set auto poweron failed. ");
    return -1;
  }
  VEXA_POWER_SCHED off[VEXA_POWER_SCHED_MAX];
  int n = VEXAAutoPowerConfGet(VEXA_POWER_LIST_OFF, VEXA_POWER_SCHED_MAX, off);
  if (n < 0) {
    VEXA_LOG_STATE("get auto power off failed. ");
    return -1;
  }
  // Removes lines matching kFeasibleCheck until the call returns 0, for at most 100 passes; a
  // negative result stops the sync.
  for (int removed = 0; removed < 100; ++removed) {
    int r = VLIBCFileSetLine(kCrontab, kFeasibleCheck, nullptr, 0);
    if (r == 0) break;
    if (r < 0) {
      VEXA_LOG("Failed to remove line in crontab (0x%x)", VLIBCErrGet());
      VEXA_LOG_STATE("Set Power Off Schedule ERROR! ");
      return -1;
    }
  }
  // Then the crontab is updated once more for kFeasibleCheck with no replacement line and signal
  // 1.
  if (VEXAScheduleUpdateCrontab(kFeasibleCheck, nullptr, 1) != 0) {
    VEXA_LOG("Failed to kill crontab task (0x%x)", VLIBCErrGet());
    VEXA_LOG_STATE("Set Power Off Schedule ERROR! ");
    return -1;
  }
  // Each enabled off entry appends one line running kFeasibleCheck at its single hour and minute
  // on its weekday mask; disabled entries get no line.
  for (int i = 0; i < n; ++i) {
    if (off[i].enabled == 0) continue;
    VEXASCHEDULE s{};
    s.wday = off[i].wday;
    s.hourStart = s.hourEnd = off[i].hour;
    s.hourInterval = 0;
    s.minute = off[i].minute;
    copy_cut(s.command, kFeasibleCheck);
    // An error on any entry returns -1 with the lines for earlier entries already written.
    if (VEXAScheduleSet(&s, 1) != 0) {
      VEXA_LOG("VEXAScheduleSet Error %d", VLIBCErrGet());
      VEXA_LOG_STATE("Set Power Off Schedule ERROR! ");
      return -1;
    }
  }
  return 0;
}

int sync() {
  FileLock lock;
  if (!lock.take(kPowerSchedLock)) return -1;
  return sync_locked();
}

// Checked before the list is chosen or the lock taken, so a refused task changes nothing.
int create(PVEXA_SCHED_TASK task) {
  if (!task_fits_entry(*task)) {
    VEXA_LOG_STATE("set task failed. [%ld] ", task->id);
    return -1;
  }
  VEXA_POWER_SCHED e = entry_from_task(*task);
  int l;
  // appArgs picks the list; any value but "poweron" or "poweroff" is refused.
  if (std::strcmp(task->appArgs, "poweron") == 0) {
    l = VEXA_POWER_LIST_ON;
  } else if (std::strcmp(task->appArgs, "poweroff") == 0) {
    l = VEXA_POWER_LIST_OFF;
  } else {
    VEXA_LOG("Invalid app args for power [%s]", task->appArgs);
    return -1;
  }
  // The id comes from the list and the entry's content, so an identical entry already present is
  // overwritten instead of being added a second time.
  task->id = task_id(l, e);
  if (task->name[0] == '\0') copy_cut(task->name, "Power task");
  FileLock lock;
  // The lock is taken before the change by short-circuit and stays held through sync_locked until
  // return.
  if (!lock.take(kPowerSchedLock) || schedule_modify_locked(task->id, task) < 0) {
    VEXA_LOG_STATE("set task failed. [%ld] ", task->id);
    return -1;
  }
  if (sync_locked() != 0) {
    VEXA_LOG_STATE("sync power hw failed. ");
    return -1;
  }
  return 0;
}

int edit(PVEXA_SCHED_TASK task) {
  FileLock lock;
  // A result of 0, for an id that doesn't decode as a power id, is not a failure here, and the
  // sync still runs.
  if (!lock.take(kPowerSchedLock) || schedule_modify_locked(task->id, task) < 0) {
    VEXA_LOG_STATE("set task failed. [%ld] ", task->id);
    return -1;
  }
  if (sync_locked() != 0) {
    VEXA_LOG_STATE("sync hw autopower failed. ");
    return -1;
  }
  return 0;
}

int del(long id) {
  FileLock lock;
  if (!lock.take(kPowerSchedLock)) return -1;
  int r = schedule_modify_locked(id, nullptr);
  if (r < 0) {
    VEXA_LOG_STATE("set task failed. [%ld] ", id);
    return -1;
  }
  // Nothing was removed, so the hardware and the crontab are not reprogrammed.
  if (r == 0) return 0;
  if (sync_locked() != 0) {
    VEXA_LOG_STATE("sync power hw failed. ");
    return -1;
  }
  return 1;
}

int run(const VEXA_SCHED_TASK *task, int *status, char *comment, int cbComment) {
  if (!run_arguments_ok(task, status, comment, cbComment)) return -1;
  // Only a power-off task runs a command; any other task reports kRunDone at once.
  if (std::strcmp(task->appArgs, "poweroff") != 0) {
    *status = kRunDone;
    return 0;
  }
  run_command(kFeasibleCheck, status, comment, cbComment);
  return 0;
}

}  // namespace

const Backend &vexaautopower_backend() {
  // Fields follow the Backend order; the static is built once, on the first call.
  static const Backend b{"vexaautopower", VEXA_SCHED_BACKEND_AUTOPOWER, init, create, edit,
                         get_default, is_mine, get_by_id, list, del, run, sync};
  return b;
}

}  // namespace vexa::sched
