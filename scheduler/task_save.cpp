// Saving a task: VEXASchedTaskSave creates a new task or rewrites a stored one.
#include <vexasched/task.h>

#include "corelib/internal/diag.h"

extern "C" int VEXASchedTaskSave(PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  VEXA_CHECK_LOG(pTask->id == VEXA_SCHED_TASK_NEW_ID || pTask->id > 0, pTask->id, -1);
  if (pTask->id == VEXA_SCHED_TASK_NEW_ID) {
    int r = VEXASchedTaskCreate(pTask);
    if (r < 0) VEXA_LOG_STATE("Add task failed. ");
    return r;
  }
  if (VEXASchedTaskEdit(pTask) != 0) {
    VEXA_LOG_STATE("Set task failed. [%ld] ", pTask->id);
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
