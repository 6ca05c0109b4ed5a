/*
 * Getters of the task record (field table: vexasched/task_fields.h).
 *
 *   VEXASchedTaskGetId, GetBackend, GetOwner, GetStartYear, GetStartMonth,
 *   GetStartDay, GetRunHour, GetRunMin, GetRepeatHour, GetLastWorkHour
 *   (number, through a pointer);
 *   VEXASchedTaskGetSimpleEditForm, GetListable, GetCanEditName,
 *   GetCanEditOwner, GetCanRunAppSameTime, GetCanRunTaskSameTime,
 *   GetCanRunFromUi, GetCanDeleteFromUi, GetCanEditFromUi (flag: 1 only
 *   when the field is exactly 1);
 *   VEXASchedTaskGetName, GetEditDialog, GetEditForm, GetApp, GetAppName,
 *   GetAppArgs, GetAction, GetWeek, GetCmd, GetNextTriggerTime (text, into
 *   a buffer of cbBuf bytes, cut to it);
 *   VEXASchedTaskIsOnce, IsDaily, IsWeekly, IsMonthly, IsYearly (type),
 *   VEXASchedTaskIsEnabled (state), VEXASchedTaskIsNew (id -1): 0 or 1.
 *
 * Each returns 0, or -1 with ERR_BAD_PARAMETER (logged) for a missing task,
 * out pointer or buffer, or a buffer size below 1.
 */
#ifndef VEXASCHED_VEXASCHEDGETTER_H
#define VEXASCHED_VEXASCHEDGETTER_H

#include <vexasched/export.h>
#include <vexasched/task.h>
#include <vexasched/task_fields.h>

VEXASCHED_BEGIN_DECLS

#define VEXA_SCHED_DECLARE_NUMBER_GETTER(F, m, T) \
  VEXASCHED_API int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, T *pValue);
#define VEXA_SCHED_DECLARE_FLAG_GETTER(F, m) \
  VEXASCHED_API int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, int *pblValue);
#define VEXA_SCHED_DECLARE_TEXT_GETTER(F, m) \
  VEXASCHED_API int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, char *szBuf, int cbBuf);
#define VEXA_SCHED_DECLARE_TYPE_GETTER(F, v) \
  VEXASCHED_API int VEXASchedTaskIs##F(const VEXA_SCHED_TASK *pTask, int *pblValue);

VEXA_SCHED_NUMBER_FIELDS(VEXA_SCHED_DECLARE_NUMBER_GETTER)
VEXA_SCHED_FLAG_FIELDS(VEXA_SCHED_DECLARE_FLAG_GETTER)
VEXA_SCHED_TEXT_FIELDS(VEXA_SCHED_DECLARE_TEXT_GETTER)
VEXA_SCHED_TYPE_VALUES(VEXA_SCHED_DECLARE_TYPE_GETTER)

#undef VEXA_SCHED_DECLARE_NUMBER_GETTER
#undef VEXA_SCHED_DECLARE_FLAG_GETTER
#undef VEXA_SCHED_DECLARE_TEXT_GETTER
#undef VEXA_SCHED_DECLARE_TYPE_GETTER

/* The computed next trigger time ("%04u-%02u-%02u %02u:%02u" or "N/A"). */
VEXASCHED_API int VEXASchedTaskGetNextTriggerTime(const VEXA_SCHED_TASK *pTask, char *szBuf,
                                                  int cbBuf);
/* 1 when the state is enabled, else 0. */
VEXASCHED_API int VEXASchedTaskIsEnabled(const VEXA_SCHED_TASK *pTask, int *pblValue);
/* 1 when the id is -1 (the task is not stored yet), else 0. */
VEXASCHED_API int VEXASchedTaskIsNew(const VEXA_SCHED_TASK *pTask, int *pblValue);

VEXASCHED_END_DECLS

#endif
