/*
 * Crontab task lines and trigger times of the "vexaschedule" tasks.
 *
 * Every enabled task of the store has one line in /etc/crontab, fields
 * separated by tabs: minute, hour (or the list of hours of a repeated
 * task), day of month, month, weekday, "root" and
 * "/tmp/vexaschedtask --run id=<id>". Lines that contain
 * "/tmp/vexaschedtask" belong to the scheduler; all other lines keep their
 * text and place.
 */
#ifndef VEXASCHED_SYNC_H
#define VEXASCHED_SYNC_H

#include <vexasched/export.h>
#include <vexasched/task.h>

VEXASCHED_BEGIN_DECLS

/*
 * Regenerates the task lines of /etc/crontab from the whole store (through
 * a new file beside it and a rename), then signals the cron daemon when
 * /var/run/crond.pid is a regular file. 0, or -1 after logging.
 */
VEXASCHED_API int VEXASchedSyncCrontab(void);

/*
 * Sets pTask->nextTriggerTime to the local date and time of the task's next
 * run after now ("%04u-%02u-%02u %02u:%02u"), or "N/A" for a once task
 * whose run has passed. 0, or -1 (ERR_EXEC when the local time or the date
 * cannot be computed).
 */
VEXASCHED_API int VEXASchedTaskNextTrigger(PVEXA_SCHED_TASK pTask);

VEXASCHED_END_DECLS

#endif
