/*
 * Crontab schedule entries: one line of /etc/crontab as a schedule record.
 *
 * A line is "%d\t%s\t*\t*\t%s\troot\t%s": the minute, the hour field ("%d"
 * or "%d-%d/%d" for a range with a step), "*" for day of month and month,
 * the weekday field ("*" for every day, else the set days joined by ","),
 * the user "root" and the command. An entry is found as the first line
 * (not a "#" or ";" comment) that contains a search text, normally the
 * command. After every change /etc/crontab has mode 0644. The writing
 * operations come with and without a hang-up signal to the cron daemon
 * (its process id is read from /var/run/crond.pid), so that a caller that
 * changes several entries signals once.
 *
 * Results: 0 (or 1 for a found entry) on success, -1 on failure with the
 * error state of vlibc/error.h recorded; every failure is one line in the
 * system log.
 */
#ifndef VEXASCHED_SCHEDULE_H
#define VEXASCHED_SCHEDULE_H

#include <vexasched/export.h>

/* Weekday mask of every day (bits 0 = Sunday to 6 = Saturday). */
#define VEXA_SCHEDULE_EVERY_DAY 127

typedef struct _tag_VEXASCHEDULE {
  int wday;          /* weekday mask: bit d for day d, 0 = Sunday; 127 = every day */
  int hourStart;     /* first hour, 0 to 23 */
  int hourInterval;  /* step in hours, 0 to 23; 0 = only hourStart */
  int hourEnd;       /* last hour, hourStart to 23 */
  int minute;        /* 0 to 59 */
  int runsPerDay;    /* set when reading: interval ? (end - start) / interval + 1 : 1 */
  char command[1024];
} VEXASCHEDULE, *PVEXASCHEDULE;

VEXASCHED_BEGIN_DECLS

/*
 * Reads the first crontab line containing szSearch into *pSchedule (the
 * command up to its first blank). Returns 1 when found and parsed, 0 when no
 * line contains the text (ERR_NOT_FOUND recorded), -1 on failure.
 */
VEXASCHED_API int VEXAScheduleGet(const char *szSearch, PVEXASCHEDULE pSchedule);

/*
 * Writes the line of *pSchedule: appended at the end when blAppend is set,
 * otherwise replacing the line that contains its command (appended when
 * there is none). VEXAScheduleSet also signals the cron daemon. 0 or -1.
 */
VEXASCHED_API int VEXAScheduleSet(const VEXASCHEDULE *pSchedule, int blAppend);
VEXASCHED_API int VEXAScheduleSetNoHup(const VEXASCHEDULE *pSchedule, int blAppend);

/*
 * Removes the first line containing szSearch (no such line is not a
 * failure). VEXAScheduleRemove also signals the cron daemon. 0 or -1.
 */
VEXASCHED_API int VEXAScheduleRemove(const char *szSearch);
VEXASCHED_API int VEXAScheduleRemoveNoHup(const char *szSearch);

/*
 * Replaces the first line containing szSearch by szLine (appended when no
 * line matches), or removes it when szLine is NULL; then sets mode 0644 and,
 * when blSignal is 1, signals the cron daemon. 0 or -1.
 */
VEXASCHED_API int VEXAScheduleUpdateCrontab(const char *szSearch, const char *szLine, int blSignal);

VEXASCHED_END_DECLS

#endif
