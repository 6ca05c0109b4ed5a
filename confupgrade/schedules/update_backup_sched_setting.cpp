// The scheduler tasks linked from one backup file get the current command.
#include <cstdio>
#include <cstdlib>

#include <vexasched/task.h>
#include <vexasched/vexaschedsetter.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include "confupgrade/schedules/backup_files.h"
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"
#include "confupgrade/schedules/task_owner.h"

using namespace vexa::confupgrade;

// Returns -1 when the section list cannot be allocated, when a task record cannot be allocated, or
// when some linked task could not be loaded. Otherwise it returns 0. A failed setter or save is
// only logged and does not change the result.
int UpdateBackupSchedSetting(const char *szFile, const char *szProgram, const char *szCmdPattern) {
  ListOwner sections(VLIBCSzListAlloc(1024));
  if (!sections) {
    VEXA_LOG("Out of memory.");
    return -1;
  }
  // A zero or negative count from the enumeration (no sections, or the file could not be read)
  // leaves nothing to update.
  if (VLIBCFileEnumSection(szFile, sections.address()) <= 0) return 0;
  int result = 0;
  for (int i = 0; i < sections.get()->nItem; ++i) {
    const char *section = VLIBCSzListGet(sections.get(), i);
    char value[1024] = {};
    if (VLIBCFileGetSectionValue(szFile, section, "schedule_id", value, sizeof value) < 0) continue;
    const long id = std::strtol(value, nullptr, 10);
    // A section whose "schedule_id" is unset, "-1" or not a number (strtol gives 0) has no task to
    // update. A name that fails is_plain_task_name is skipped, as in the crontab move.
    if (id <= 0 || !is_plain_task_name(section)) continue;
    // A fresh record for each section; TaskOwner frees it at the end of each pass.
    TaskOwner task(VEXASchedTaskAlloc());
    if (!task) {
      VEXA_LOG("Failed to malloc task");
      return -1;
    }
    if (VEXASchedTaskLoad(id, task.get()) < 0) {
      // A link to a task that is gone; the other tasks of the file still
      // get their command.
      VEXA_LOG("Failed to load schedule.");
      result = -1;
      continue;
    }
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, szCmdPattern, szProgram, section);
    // Only the command and the two same-time flags are set on the record loaded from the store
    // before it is saved back.
    if (VEXASchedTaskSetCmd(task.get(), cmd) < 0 || VEXASchedTaskSetCanRunAppSameTime(task.get(), 1) < 0 ||
        VEXASchedTaskSetCanRunTaskSameTime(task.get(), 1) < 0 || VEXASchedTaskSave(task.get()) < 0) {
      VEXA_LOG_STATE("Save task failed. ");
    }
  }
  return result;
}
