// The cron daemon and the lines of /etc/crontab that belong to the scheduler.
#pragma once

#include <cstddef>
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

// The values of a task that its crontab line holds.
struct TaskLineFields {
  long id;
  int type;
  char week[7];  // the first seven characters of the week field
  unsigned long startMonth, startDay, runHour, runMin, repeatHour, lastWorkHour;
};

TaskLineFields line_fields(const VEXA_SCHED_TASK &task);

// The longest task line: the minute and the numbers of the date (20 digits
// each at most), the hour list (127), the weekdays (13), the id (20 with its
// sign) and the fixed texts.
inline constexpr std::size_t kTaskLineMax = 256;

// Writes the crontab line (without its line feed) into out, which holds
// kTaskLineMax characters; returns its length.
std::size_t format_task_line(const TaskLineFields &fields, char *out);

// Appends the crontab line of the task (without its line feed).
void append_task_line(const VEXA_SCHED_TASK &task, std::string &out);

// Sets pTask->nextTriggerTime for the local time `now` (the clock of
// VEXASchedTaskNextTrigger, given by tests).
int next_trigger_at(VEXA_SCHED_TASK &task, long long now);

}  // namespace vexa::sched
