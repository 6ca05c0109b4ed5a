// The crontab line of a schedule record (system jobs).
#pragma once

#include <vexasched/schedule.h>

namespace vexa::sched {

// Whether the record's times are valid: a weekday among the lowest seven
// bits, 0 <= hourStart <= hourEnd <= 23, 0 <= hourInterval <= 23,
// 0 <= minute <= 59.
bool schedule_valid(const VEXASCHEDULE &s);

// Logs "<func>(<line>): time or command error ..." for an invalid record.
void log_schedule_invalid(const char *func, int line, const VEXASCHEDULE &s);

// Reads a crontab line of a system job into `out` (the command up to its
// first blank). 1, or -1 after a log line "<func>(<line>): ..." for a line
// whose hour or weekday field is empty, malformed or out of range.
int parse_schedule_line(const char *func, const char *line, VEXASCHEDULE &out);

// "%d\t%s\t*\t*\t%s\troot\t%s" into buf (1024 bytes, cut to 1023 characters).
void schedule_line(const VEXASCHEDULE &s, char (&buf)[1024]);

}  // namespace vexa::sched
