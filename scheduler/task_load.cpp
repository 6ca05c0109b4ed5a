// Loading a task by id (or the defaults): VEXASchedTaskLoad.
#include <vexasched/task.h>

#include "corelib/internal/diag.h"

// Ids below -1 are rejected. The new-task id gets backend defaults through
// VEXASchedTaskGetDefault, and any other id is looked up through VEXASchedTaskGetById; either
// failure returns -1.
extern "C" int VEXASchedTaskLoad(long id, PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_LOG(-1 <= id, id, -1);
  VEXA_CHECK_PTR_LOG(pTask, -1);
  if (id == VEXA_SCHED_TASK_NEW_ID) {
    if (VEXASchedTaskGetDefault(pTask) != 0) {
      VEXA_LOG_STATE("get default task failed. ");
      return -1;
    }
    return 0;
  }
  if (VEXASchedTaskGetById(id, pTask) != 0) {
    VEXA_LOG_STATE("get task failed. [%ld] ", id);
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
