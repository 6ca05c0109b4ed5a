// Operations whose implementation is being written: they fail cleanly.
#include <vexasched/vexasched.h>

#include "corelib/internal/diag.h"

// Defines an exported C function from a full signature of parameter types only, so no argument is
// named or read; it records ERR_GENERAL and returns -1.
#define NOT_YET(sig) extern "C" int sig { VEXA_ERR(ERR_GENERAL); return -1; }

// Written out apart from NOT_YET because it returns a pointer: null after the same ERR_GENERAL.
extern "C" PVEXA_SCHED_TASK VEXASchedTaskAlloc(void) { VEXA_ERR(ERR_GENERAL); return nullptr; }
// Each entry below fails the same way whatever it is given, so a caller's -1 with ERR_GENERAL says
// nothing about its arguments.
NOT_YET(VEXASchedTaskFree(PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskLoad(long, PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskSave(PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskCreate(PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskEdit(PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskGetDefault(PVEXA_SCHED_TASK))
NOT_YET(VEXASchedTaskGetById(long, PVEXA_SCHED_TASK))
NOT_YET(VEXASchedSyncCrontab(void))
NOT_YET(VEXASchedTaskNextTrigger(PVEXA_SCHED_TASK))
NOT_YET(VEXAScheduleGet(const char *, PVEXASCHEDULE))
NOT_YET(VEXAScheduleSet(const VEXASCHEDULE *, int))
NOT_YET(VEXAScheduleSetNoHup(const VEXASCHEDULE *, int))
NOT_YET(VEXAScheduleRemove(const char *))
NOT_YET(VEXAScheduleRemoveNoHup(const char *))
NOT_YET(VEXAScheduleUpdateCrontab(const char *, const char *, int))
NOT_YET(VEXAAutoPowerConfGet(int, int, PVEXA_POWER_SCHED))
NOT_YET(VEXAAutoPowerConfSet(int, int, const VEXA_POWER_SCHED *))
NOT_YET(VEXAAutoPowerScheduleModify(long, const VEXA_SCHED_TASK *))
NOT_YET(VEXAAutoPowerOnSet(void))
NOT_YET(VEXAAutoPowerOnHwSet(const VEXA_POWER_ON_HW_SCHEDULE *))
NOT_YET(VEXAEupStatusModify(void))
NOT_YET(VEXASuperioEupControl(int))
NOT_YET(VEXANetWolIsEnabled(const char *))
NOT_YET(VEXAInternalNetifNum(void))
NOT_YET(VEXAPowerControllerCommand(int))
