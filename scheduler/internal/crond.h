// The cron daemon and the lines of /etc/crontab that belong to the scheduler.
#pragma once

#include <string>

#include <vexasched/task.h>

namespace vexa::sched {

inline constexpr const char *kCrontab = "/etc/crontab";
inline constexpr const char *kCrondPidFile = "/var/run/crond.pid";
// The task runner; every crontab line that contains it is a task line.
inline constexpr const char *kTaskRunner = "/tmp/vexaschedtask";

// Sends the hang-up signal to the cron daemon when /var/run/crond.pid is a
// regular file. False when the signal could not be sent (the caller logs);
// true also when there is no daemon to signal.
bool hup_crond();

// Whether every value of the task that its crontab line holds is one a cron
// daemon takes (a daemon that meets a bad line may drop the whole crontab):
// run hour, last work hour and repeat hour 0 to 23, run minute 0 to 59; for
// once and yearly tasks month 1 to 12 and day 1 to 31, for monthly tasks day
// 1 to 31; for weekly tasks a week of seven "0"/"1" with at least one day.
// Otherwise logs the failed condition, records ERR_BAD_PARAMETER, false.
bool task_fits_crontab(const VEXA_SCHED_TASK &task);

// Appends the crontab line of the task (without its line feed).
void append_task_line(const VEXA_SCHED_TASK &task, std::string &out);

// Sets pTask->nextTriggerTime for the local time `now` (the clock of
// VEXASchedTaskNextTrigger, given by tests).
int next_trigger_at(VEXA_SCHED_TASK &task, long long now);

}  // namespace vexa::sched
