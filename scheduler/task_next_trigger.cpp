// The next trigger time of a task: VEXASchedTaskNextTrigger.
#include <vexasched/sync.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "corelib/internal/diag.h"
#include "scheduler/internal/crond.h"
#include "corelib/internal/fixed_text.h"

namespace vexa::sched {
namespace {

// Date held in longs so that a month or day can run past its range until normalise folds it back.
struct Date {
  long year, month, day;  // month 1..12
};

// Three-way comparison by year, then month, then day, giving -1, 0 or 1.
int compare(const Date &a, const Date &b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

// Writes the date as YYYY-MM-DD followed by the task's runHour and runMin; snprintf bounds the
// output by the field size.
void write_time(VEXA_SCHED_TASK &t, const Date &d) {
  std::snprintf(t.nextTriggerTime, sizeof t.nextTriggerTime, "%04lu-%02lu-%02lu %02lu:%02lu",
                static_cast<unsigned long>(d.year), static_cast<unsigned long>(d.month),
                static_cast<unsigned long>(d.day), t.runHour, t.runMin);
}

// The first run of the day after the time hhmm, as hour; -1 when none.
long run_after(const VEXA_SCHED_TASK &t, long hhmm) {
  // With a repeat step, the runs are runHour, runHour+repeatHour and so on, up to lastWorkHour, or
  // only runHour when lastWorkHour is earlier. Without a step there is only runHour. Example:
  // runHour 8, repeatHour 4, lastWorkHour 20, runMin 30 and hhmm 1315 give 16, because 830 and
  // 1230 are not later than 1315 but 1630 is.
  unsigned long last = t.repeatHour ? std::max(t.runHour, t.lastWorkHour) : t.runHour;
  for (unsigned long h = t.runHour; h <= last; h += t.repeatHour) {
    if (static_cast<long>(h * 100 + t.runMin) > hhmm) return static_cast<long>(h);
    // Stops after one pass when there is no repeat step, and when adding the step would wrap the
    // unsigned hour.
    if (t.repeatHour == 0 || h + t.repeatHour < h) break;
  }
  return -1;
}

// Normalises a date by the calendar (day 31 of April is 1 May). The time of
// day is noon, so a daylight-saving change cannot move the date.
bool normalise(Date &d) {
  // mktime folds an out-of-range month or day into a real date and fails only when the time cannot
  // be represented.
  struct tm tm {};
  tm.tm_year = static_cast<int>(d.year - 1900);
  tm.tm_mon = static_cast<int>(d.month - 1);
  tm.tm_mday = static_cast<int>(d.day);
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<time_t>(-1)) return false;
  d = {tm.tm_year + 1900L, tm.tm_mon + 1L, static_cast<long>(tm.tm_mday)};
  return true;
}

int fail(const VEXA_SCHED_TASK &t) {
  VEXA_LOG_STATE("get trigger date failed. [%ld] ", t.id);
  return -1;
}

}  // namespace

// Cases are checked in this order: for once, monthly and yearly tasks, a start date still ahead
// wins; then a run later today; then the next day the type allows, at runHour. Dates come from the
// local time of now.
int next_trigger_at(VEXA_SCHED_TASK &t, long long now) {
  time_t clock = static_cast<time_t>(now);
  struct tm tm {};
  if (!localtime_r(&clock, &tm)) {
    VEXA_ERR(ERR_EXEC);
    VEXA_LOG_STATE("get date failed. ");
    return fail(t);
  }
  const Date today{tm.tm_year + 1900L, tm.tm_mon + 1L, static_cast<long>(tm.tm_mday)};
  const Date start{static_cast<long>(t.startYear), static_cast<long>(t.startMonth),
                   static_cast<long>(t.startDay)};
  const int wday = tm.tm_wday;

  bool today_possible = true;
  switch (t.type) {
    case VEXA_SCHED_TYPE_WEEKLY:
      // week holds one character per weekday, indexed by tm_wday. The character '0' means off, and
      // any other character counts as on.
      today_possible = t.week[wday] != '0';
      break;
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_MONTHLY:
    case VEXA_SCHED_TYPE_YEARLY: {
      int c = compare(today, start);
      if (c < 0) {
        write_time(t, start);
        return 0;
      }
      if (c > 0) {
        // Once a start date is past, a once task cannot run today; a monthly task runs on the
        // start's day of the month, and a yearly one on its month and day.
        if (t.type == VEXA_SCHED_TYPE_ONCE) today_possible = false;
        else if (t.type == VEXA_SCHED_TYPE_MONTHLY) today_possible = today.day == start.day;
        else today_possible = today.month == start.month && today.day == start.day;
      }
      break;
    }
    default:
      break;
  }
  if (today_possible) {
    // Example: 14:05 gives hhmm 1405, and only runs strictly later count, so a run at 14:05 is
    // already past.
    long h = run_after(t, tm.tm_hour * 100L + tm.tm_min);
    if (h >= 0) {
      Date d = today;
      // Unlike write_time, this uses the hour of the run found, not runHour.
      std::snprintf(t.nextTriggerTime, sizeof t.nextTriggerTime, "%04lu-%02lu-%02lu %02lu:%02lu",
                    static_cast<unsigned long>(d.year), static_cast<unsigned long>(d.month),
                    static_cast<unsigned long>(d.day), static_cast<unsigned long>(h), t.runMin);
      return 0;
    }
  }

  Date next = today;
  switch (t.type) {
    case VEXA_SCHED_TYPE_ONCE:
      // A once task whose single run is past, whether earlier today or on a past date, has no next
      // run.
      copy_cut(t.nextTriggerTime, "N/A");
      return 0;
    case VEXA_SCHED_TYPE_WEEKLY: {
      int k = 1;
      while (k <= 7 && t.week[(wday + k) % 7] == '0') ++k;
      next.day += k;  // eight days ahead when no day is set
      break;
    }
    case VEXA_SCHED_TYPE_MONTHLY:
      next.day = start.day;
      // Month 13, or a start day beyond the month's length, is left for normalise: day 31 in a
      // 30-day month becomes the 1st of the following month.
      if (today.day >= start.day) ++next.month;
      break;
    case VEXA_SCHED_TYPE_YEARLY:
      next.month = start.month;
      next.day = start.day;
      // An anniversary that is today or already past moves to next year; 29 February normalises to
      // 1 March in a year that is not a leap year.
      if (compare(next, today) <= 0) ++next.year;
      break;
    default:
      // Daily and any other type run next tomorrow.
      ++next.day;
      break;
  }
  if (!normalise(next)) {
    VEXA_ERR(ERR_EXEC);
    VEXA_LOG_STATE("date normalization failed. ");
    return fail(t);
  }
  write_time(t, next);
  return 0;
}

}  // namespace vexa::sched

extern "C" int VEXASchedTaskNextTrigger(PVEXA_SCHED_TASK pTask) try {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  return vexa::sched::next_trigger_at(*pTask, static_cast<long long>(std::time(nullptr)));
} VEXA_ENTRY_CATCH(-1)
