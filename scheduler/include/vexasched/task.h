/*
 * Scheduler task record and its life cycle.
 *
 * A task is a user-visible scheduled job: a name, an owner, a schedule
 * (once, daily, weekly, monthly or yearly; one run a day or repeated within
 * a range of hours) and the command it runs. Tasks belong to a backend:
 * "vexaschedule" (VEXA_SCHED_BACKEND_SCHEDULE) keeps ordinary tasks in the
 * task store /tmp/scheduled_tasks (persistent copy
 * /usr/vexa/etc/scheduled_tasks) and runs them from /etc/crontab;
 * "vexaautopower" (VEXA_SCHED_BACKEND_AUTOPOWER) shows the power schedule
 * of /etc/power_sched.conf as tasks (vexasched/autopower.h).
 *
 * Records are always allocated by VEXASchedTaskAlloc (zero-filled, on the
 * heap) and freed with VEXASchedTaskFree. Fields are read and changed
 * through the accessors of vexasched/vexaschedsetter.h and
 * vexasched/vexaschedgetter.h.
 *
 * Results: 0 on success and -1 on failure with the error state of
 * vlibc/error.h recorded, unless stated otherwise.
 */
#ifndef VEXASCHED_TASK_H
#define VEXASCHED_TASK_H

#include <vexasched/export.h>

/* Backend ids. */
#define VEXA_SCHED_BACKEND_SCHEDULE   (-2L) /* "vexaschedule" */
#define VEXA_SCHED_BACKEND_AUTOPOWER  (-3L) /* "vexaautopower" */

/* Id of a task not yet stored. */
#define VEXA_SCHED_TASK_NEW_ID        (-1L)

/* state */
#define VEXA_SCHED_STATE_DISABLED     0 /* "disabled" */
#define VEXA_SCHED_STATE_ENABLED      1 /* "enabled" */
#define VEXA_SCHED_STATE_NOT_EXISTED  2 /* "NotExisted" */

/* type */
#define VEXA_SCHED_TYPE_ONCE          0 /* "once" */
#define VEXA_SCHED_TYPE_DAILY         1 /* "daily" */
#define VEXA_SCHED_TYPE_WEEKLY        2 /* "weekly" */
#define VEXA_SCHED_TYPE_MONTHLY       3 /* "monthly" */
#define VEXA_SCHED_TYPE_YEARLY        4 /* "yearly" */

/* Sizes of the text fields (terminator included). */
#define VEXA_SCHED_NAME_SIZE          4096
#define VEXA_SCHED_TRIGGER_SIZE       1024
#define VEXA_SCHED_WEEK_SIZE          8
#define VEXA_SCHED_EDIT_DIALOG_SIZE   1024
#define VEXA_SCHED_EDIT_FORM_SIZE     1024
#define VEXA_SCHED_APP_SIZE           1024
#define VEXA_SCHED_APP_NAME_SIZE      1024
#define VEXA_SCHED_APP_ARGS_SIZE      4096
#define VEXA_SCHED_ACTION_SIZE        1024
#define VEXA_SCHED_CMD_SIZE           16384

typedef struct _tag_VEXA_SCHED_TASK {
  struct _tag_VEXA_SCHED_TASK *next;  /* next task of a list */
  long backend;                       /* backend id */
  long id;                            /* 1 or more; -1 for a task not yet stored */
  unsigned long owner;                /* user id of the owner */
  char name[VEXA_SCHED_NAME_SIZE];
  char nextTriggerTime[VEXA_SCHED_TRIGGER_SIZE]; /* computed when read; never stored */
  int state;                          /* VEXA_SCHED_STATE_* */
  int type;                           /* VEXA_SCHED_TYPE_* */
  char week[VEXA_SCHED_WEEK_SIZE];    /* "0"/"1" for Sunday to Saturday */
  unsigned long startYear;
  unsigned long startMonth;           /* 1 to 12 */
  unsigned long startDay;             /* 1 to 31 */
  unsigned long runHour;              /* hour of the (first) run */
  unsigned long runMin;               /* minute of every run */
  unsigned long repeatHour;           /* hours between runs of a day; 0 = one run */
  unsigned long lastWorkHour;         /* last hour in which a repeated run may start */
  char editDialog[VEXA_SCHED_EDIT_DIALOG_SIZE];
  char editForm[VEXA_SCHED_EDIT_FORM_SIZE];
  int simpleEditForm;                 /* flags: 1 or 0 */
  int listable;
  int canEditName;
  int canEditOwner;
  int canRunAppSameTime;
  int canRunTaskSameTime;
  int canRunFromUi;
  int canDeleteFromUi;
  int canEditFromUi;
  char app[VEXA_SCHED_APP_SIZE];
  char appName[VEXA_SCHED_APP_NAME_SIZE];
  char appArgs[VEXA_SCHED_APP_ARGS_SIZE];
  char action[VEXA_SCHED_ACTION_SIZE];
  char cmd[VEXA_SCHED_CMD_SIZE];
} VEXA_SCHED_TASK, *PVEXA_SCHED_TASK;

VEXASCHED_BEGIN_DECLS

/* New task of backend "vexaschedule" with its defaults, or NULL. */
VEXASCHED_API PVEXA_SCHED_TASK VEXASchedTaskAlloc(void);
/* Frees a task of VEXASchedTaskAlloc (not the tasks linked after it). 0, or -1 for NULL. */
VEXASCHED_API int VEXASchedTaskFree(PVEXA_SCHED_TASK pTask);

/* Fills pTask with the stored task `id`, or with the defaults for id -1. */
VEXASCHED_API int VEXASchedTaskLoad(long id, PVEXA_SCHED_TASK pTask);
/* Creates a task with id -1 (it receives its id) or rewrites a stored one. */
VEXASCHED_API int VEXASchedTaskSave(PVEXA_SCHED_TASK pTask);

/* The backend operations for the task's backend. */
VEXASCHED_API int VEXASchedTaskCreate(PVEXA_SCHED_TASK pTask);
VEXASCHED_API int VEXASchedTaskEdit(PVEXA_SCHED_TASK pTask);
VEXASCHED_API int VEXASchedTaskGetDefault(PVEXA_SCHED_TASK pTask);
/* 0 when a backend knows the id (pTask filled), -1 otherwise. */
VEXASCHED_API int VEXASchedTaskGetById(long id, PVEXA_SCHED_TASK pTask);

VEXASCHED_END_DECLS

#endif
