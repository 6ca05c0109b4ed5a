/*
 * Setters of the task record (field table: vexasched/task_fields.h).
 *
 *   VEXASchedTaskSetId, SetBackend, SetOwner, SetStartYear, SetStartMonth,
 *   SetStartDay, SetRunHour, SetRunMin, SetRepeatHour, SetLastWorkHour (number);
 *   VEXASchedTaskSetSimpleEditForm, SetListable, SetCanEditName,
 *   SetCanEditOwner, SetCanRunAppSameTime, SetCanRunTaskSameTime,
 *   SetCanRunFromUi, SetCanDeleteFromUi, SetCanEditFromUi (flag);
 *   VEXASchedTaskSetName, SetEditDialog, SetEditForm, SetApp, SetAppName,
 *   SetAppArgs, SetAction, SetWeek, SetCmd (text);
 *   VEXASchedTaskSetOnce, SetDaily, SetWeekly, SetMonthly, SetYearly (type);
 *   VEXASchedTaskSetEnabled (state: 1 enabled, anything else disabled).
 *
 * Each returns 0, or -1 with ERR_BAD_PARAMETER (logged) for a missing task
 * or text.
 */
#ifndef VEXASCHED_VEXASCHEDSETTER_H
#define VEXASCHED_VEXASCHEDSETTER_H

#include <vexasched/export.h>
#include <vexasched/task.h>
#include <vexasched/task_fields.h>

VEXASCHED_BEGIN_DECLS

#define VEXA_SCHED_DECLARE_NUMBER_SETTER(F, m, T) \
  VEXASCHED_API int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, T value);
#define VEXA_SCHED_DECLARE_FLAG_SETTER(F, m) \
  VEXASCHED_API int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, int blValue);
#define VEXA_SCHED_DECLARE_TEXT_SETTER(F, m) \
  VEXASCHED_API int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, const char *szValue);
#define VEXA_SCHED_DECLARE_TYPE_SETTER(F, v) \
  VEXASCHED_API int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask);

VEXA_SCHED_NUMBER_FIELDS(VEXA_SCHED_DECLARE_NUMBER_SETTER)
VEXA_SCHED_FLAG_FIELDS(VEXA_SCHED_DECLARE_FLAG_SETTER)
VEXA_SCHED_TEXT_FIELDS(VEXA_SCHED_DECLARE_TEXT_SETTER)
VEXA_SCHED_TYPE_VALUES(VEXA_SCHED_DECLARE_TYPE_SETTER)

#undef VEXA_SCHED_DECLARE_NUMBER_SETTER
#undef VEXA_SCHED_DECLARE_FLAG_SETTER
#undef VEXA_SCHED_DECLARE_TEXT_SETTER
#undef VEXA_SCHED_DECLARE_TYPE_SETTER

/* State: enabled for blEnabled 1, disabled for anything else. */
VEXASCHED_API int VEXASchedTaskSetEnabled(PVEXA_SCHED_TASK pTask, int blEnabled);

VEXASCHED_END_DECLS

#endif
