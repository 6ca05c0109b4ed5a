/*
 * The field table of the task record: one row per field that has a plain
 * setter and getter. vexaschedsetter.h and vexaschedgetter.h declare the
 * accessors from it, and the library defines them from it, so every field
 * is read and written the same way.
 *
 * Accessor names are VEXASchedTaskSet / VEXASchedTaskGet followed by the
 * field name with its first letter in upper case:
 *   numbers  int VEXASchedTaskSet<Field>(PVEXA_SCHED_TASK, <type> value)
 *            int VEXASchedTaskGet<Field>(const VEXA_SCHED_TASK *, <type> *pValue)
 *   flags    int VEXASchedTaskSet<Field>(PVEXA_SCHED_TASK, int blValue)
 *              (stores 1 only for the argument 1, 0 for anything else)
 *            int VEXASchedTaskGet<Field>(const VEXA_SCHED_TASK *, int *pblValue)
 *              (1 only when the field is exactly 1)
 *   texts    int VEXASchedTaskSet<Field>(PVEXA_SCHED_TASK, const char *szValue)
 *              (copied and cut to the field size)
 *            int VEXASchedTaskGet<Field>(const VEXA_SCHED_TASK *, char *szBuf, int cbBuf)
 *              (copied and cut to the buffer)
 * Each returns 0, or -1 with ERR_BAD_PARAMETER recorded and logged for a
 * missing task, value pointer or buffer, or a buffer size below 1.
 */
#ifndef VEXASCHED_TASK_FIELDS_H
#define VEXASCHED_TASK_FIELDS_H

/* X(Field, member, type) */
#define VEXA_SCHED_NUMBER_FIELDS(X)          \
  X(Id, id, long)                            \
  X(Backend, backend, long)                  \
  X(Owner, owner, unsigned long)             \
  X(StartYear, startYear, unsigned long)     \
  X(StartMonth, startMonth, unsigned long)   \
  X(StartDay, startDay, unsigned long)       \
  X(RunHour, runHour, unsigned long)         \
  X(RunMin, runMin, unsigned long)           \
  X(RepeatHour, repeatHour, unsigned long)   \
  X(LastWorkHour, lastWorkHour, unsigned long)

/* X(Field, member) */
#define VEXA_SCHED_FLAG_FIELDS(X)              \
  X(SimpleEditForm, simpleEditForm)            \
  X(Listable, listable)                        \
  X(CanEditName, canEditName)                  \
  X(CanEditOwner, canEditOwner)                \
  X(CanRunAppSameTime, canRunAppSameTime)      \
  X(CanRunTaskSameTime, canRunTaskSameTime)    \
  X(CanRunFromUi, canRunFromUi)                \
  X(CanDeleteFromUi, canDeleteFromUi)          \
  X(CanEditFromUi, canEditFromUi)

/* X(Field, member): settable and readable texts */
#define VEXA_SCHED_TEXT_FIELDS(X)  \
  X(Name, name)                    \
  X(EditDialog, editDialog)        \
  X(EditForm, editForm)            \
  X(App, app)                      \
  X(AppName, appName)              \
  X(AppArgs, appArgs)              \
  X(Action, action)                \
  X(Week, week)                    \
  X(Cmd, cmd)

/* X(Type, value): VEXASchedTaskSet<Type>(task) and VEXASchedTaskIs<Type>(task, &bl) */
#define VEXA_SCHED_TYPE_VALUES(X)   \
  X(Once, VEXA_SCHED_TYPE_ONCE)     \
  X(Daily, VEXA_SCHED_TYPE_DAILY)   \
  X(Weekly, VEXA_SCHED_TYPE_WEEKLY) \
  X(Monthly, VEXA_SCHED_TYPE_MONTHLY) \
  X(Yearly, VEXA_SCHED_TYPE_YEARLY)

#endif
