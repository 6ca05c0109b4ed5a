// One backup task: its crontab schedule becomes a scheduler task, linked
// from the task's section by "schedule_id".
//
// The link is written before the crontab line goes, so an interruption never
// leaves a task that no section points to while the old line is gone; a run
// after such an interruption finds the line and the linked task, and only
// removes the line. A section whose task has no crontab line (also on a
// second run, when the line is gone already) keeps a link it has; only a
// section without one gets "-1".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vexasched/schedule.h>
#include <vexasched/task.h>
#include <vexasched/vexaschedgetter.h>
#include <vexasched/vexaschedsetter.h>
#include <vlibc/error.h>
#include <vlibc/section.h>

#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"
#include "confupgrade/schedules/task_owner.h"

using namespace vexa::confupgrade;

namespace {

struct KindValues {
  const char *app;
  const char *action;
};

constexpr KindValues kKinds[] = {
    {"VEXA.KRT.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
    {"VEXA.KRT.BackupApp.NetBackup", "#netbackup:netbkp_subject#"},
    {"VEXA.KRT.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#"},
    {"VEXA.KRT.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
    {"VEXA.KRT.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};

bool fill_task(VEXA_SCHED_TASK *t, const char *cmd, const char *section, int kind,
               const VEXASCHEDULE &s) {
  char week[8];
  week_from_mask(static_cast<unsigned>(s.wday), week);
  bool ok = VEXASchedTaskSetId(t, -1) == 0 && VEXASchedTaskSetCmd(t, cmd) == 0 &&
            VEXASchedTaskSetEnabled(t, 1) == 0 && VEXASchedTaskSetName(t, section) == 0 &&
            VEXASchedTaskSetAppName(t, "#backup:app_name#") == 0 &&
            VEXASchedTaskSetApp(t, kKinds[kind].app) == 0 &&
            VEXASchedTaskSetAction(t, kKinds[kind].action) == 0 &&
            VEXASchedTaskSetWeek(t, week) == 0 && VEXASchedTaskSetWeekly(t) == 0 &&
            VEXASchedTaskSetRunHour(t, static_cast<unsigned long>(s.hourStart)) == 0 &&
            VEXASchedTaskSetRunMin(t, static_cast<unsigned long>(s.minute)) == 0;
  if (ok && s.hourEnd > 0) ok = VEXASchedTaskSetLastWorkHour(t, static_cast<unsigned long>(s.hourEnd)) == 0;
  if (ok && s.hourInterval > 0) {
    ok = VEXASchedTaskSetRepeatHour(t, static_cast<unsigned long>(s.hourInterval)) == 0;
  }
  return ok && VEXASchedTaskSetCanRunAppSameTime(t, 1) == 0 &&
         VEXASchedTaskSetCanRunTaskSameTime(t, 1) == 0 && VEXASchedTaskSetCanRunFromUi(t, 0) == 0 &&
         VEXASchedTaskSetCanEditFromUi(t, 0) == 0 && VEXASchedTaskSetCanEditName(t, 0) == 0 &&
         VEXASchedTaskSetCanEditOwner(t, 0) == 0;
}

// The positive "schedule_id" of the section, or 0.
long linked_id(const char *file, const char *section) {
  char value[1024] = {};
  if (VLIBCFileGetSectionValue(file, section, "schedule_id", value, sizeof value) != 0) return 0;
  const long id = std::strtol(value, nullptr, 10);
  return id > 0 ? id : 0;
}

// The linked task exists in the scheduler's store.
bool task_exists(long id) {
  TaskOwner task(VEXASchedTaskAlloc());
  return task && VEXASchedTaskLoad(id, task.get()) == 0 && task->state != VEXA_SCHED_STATE_NOT_EXISTED;
}

bool set_value(const char *file, const char *section, const char *key, const char *value) {
  if (VLIBCFileSetSectionValue(file, section, key, value, kQuotedEntry) == 0) return true;
  VEXA_LOG("VLIBCFileSetSectionValue() failed!! task=[%s], vexaerr=[0x%04X]", section, VLIBCErrGet());
  return false;
}

}  // namespace

int MoveBackupCrontabToTask(const char *szCmd, const char *szFile, const char *szSection, int kind) {
  VEXA_CHECK(szCmd && szFile && szSection && kind >= 0 && kind <= UPDT_BKP_LUN_NET, -1);
  VEXASCHEDULE sched;
  std::memset(&sched, 0, sizeof sched);
  long id = -1;
  const bool found = VEXAScheduleGet(szCmd, &sched) == 1;
  const long linked = linked_id(szFile, szSection);
  // Moved before, interrupted before its crontab line went.
  const bool moved = found && linked > 0 && task_exists(linked);
  TaskOwner task;
  if (found && !moved) {
    task.reset(VEXASchedTaskAlloc());
    if (!task) {
      VEXA_LOG_STATE("Failed to new task. ");
      return -1;
    }
    if (!fill_task(task.get(), szCmd, szSection, kind, sched) || VEXASchedTaskSave(task.get()) < 0) {
      VEXA_LOG_STATE("Save task failed. ");
      return -1;
    }
    if (VEXASchedTaskGetId(task.get(), &id) < 0) {
      VEXA_LOG_STATE("Get schedule id failed. ");
      return -1;
    }
  }
  if ((found && !moved) || linked == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", id);
    if (!set_value(szFile, szSection, "schedule_id", text)) return -1;
  }
  if (found) (void)VEXAScheduleRemove(szCmd);
  if (kind == UPDT_BKP_LUN_LOCAL || kind == UPDT_BKP_LUN_NET) {
    (void)set_value(szFile, szSection, "dest_type", kind == UPDT_BKP_LUN_LOCAL ? "0" : "1");
  }
  return 0;
}
