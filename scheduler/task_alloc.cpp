// Allocating and freeing task records: VEXASchedTaskAlloc, VEXASchedTaskFree.
#include <vexasched/task.h>

#include <cstdlib>

#include "corelib/internal/diag.h"

// Allocates a zeroed record with calloc and sets its backend to the schedule backend, so dispatch
// can find that backend's get_default, which then fills the defaults. On failure the memory is
// freed and nullptr is returned.
extern "C" PVEXA_SCHED_TASK VEXASchedTaskAlloc(void) try {
  auto *task = static_cast<PVEXA_SCHED_TASK>(std::calloc(1, sizeof(VEXA_SCHED_TASK)));
  if (!task) {
    syslog(LOG_ERR, "%s:%d Allocate VEXA_SCHED_TASK failed. %m", __FILE_NAME__, __LINE__);
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  task->backend = VEXA_SCHED_BACKEND_SCHEDULE;
  if (VEXASchedTaskGetDefault(task) != 0) {
    VEXA_LOG_STATE("Init task to default failed. ");
    std::free(task);
    return nullptr;
  }
  return task;
} VEXA_ENTRY_CATCH(static_cast<PVEXA_SCHED_TASK>(nullptr))

extern "C" int VEXASchedTaskFree(PVEXA_SCHED_TASK pTask) {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  // Uses std::free, matching the calloc in VEXASchedTaskAlloc.
  std::free(pTask);
  return 0;
}
