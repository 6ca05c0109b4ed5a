// The crontab line of a "vexaschedule" task.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "corelib/internal/diag.h"

#include "scheduler/internal/crond.h"

namespace vexa::sched {
namespace {

// Decimal digits of v at p; returns the end.
char *put_number(char *p, unsigned long v) {
  // Digits are produced from the end of tmp backwards, then copied; nothing is terminated, so 0
  // writes "0" and 1203 writes "1203".
  char tmp[24];
  char *t = tmp + sizeof tmp;
  do {
    *--t = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - t);
  std::memcpy(p, t, n);
  return p + n;
}

char *put_signed(char *p, long v) {
  if (v >= 0) return put_number(p, static_cast<unsigned long>(v));
  *p++ = '-';
  // Negating in unsigned arithmetic keeps the most negative long from overflowing.
  return put_number(p, 0UL - static_cast<unsigned long>(v));
}

// Copies without a terminator; the caller's buffer must have room.
char *put_text(char *p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// runHour, runHour + repeatHour, ... up to the larger of runHour and
// lastWorkHour, joined by "," (at most 127 characters).
char *put_hour_list(char *p, const TaskLineFields &t) {
  char *const begin = p;
  // If lastWorkHour is below runHour, only runHour is written.
  unsigned long last = std::max(t.runHour, t.lastWorkHour);
  // For runHour 6, repeatHour 4 and lastWorkHour 20 this gives 6, 10, 14, 18, and 22 passes the
  // limit. repeatHour is nonzero here, because format_task_line calls this only then.
  for (unsigned long h = t.runHour; h <= last; h += t.repeatHour) {
    char item[24];
    char *e = item;
    if (p != begin) *e++ = ',';
    e = put_number(e, h);
    std::size_t n = static_cast<std::size_t>(e - item);
    // An item that would push the list past 127 characters is dropped along with all later ones.
    if (static_cast<std::size_t>(p - begin) + n > 127) break;
    p = put_text(p, std::string_view(item, n));
    if (h + t.repeatHour < h) break;  // no wrap-around
  }
  return p;
}

}  // namespace

// Refuses hours and minutes out of range. Once and yearly tasks also need a month from 1 to 12;
// these and monthly tasks need a day from 1 to 31. Weekly tasks need a week of exactly seven '0'
// or '1' characters with at least one '1'. Other types need no date.
bool task_fits_crontab(const VEXA_SCHED_TASK &t) {
  VEXA_CHECK_LOG(t.runHour <= 23, t.runHour, false);
  VEXA_CHECK_LOG(t.runMin <= 59, t.runMin, false);
  VEXA_CHECK_LOG(t.repeatHour <= 23, t.repeatHour, false);
  VEXA_CHECK_LOG(t.lastWorkHour <= 23, t.lastWorkHour, false);
  switch (t.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_YEARLY:
      VEXA_CHECK_LOG(1 <= t.startMonth && t.startMonth <= 12, t.startMonth, false);
      [[fallthrough]];
    case VEXA_SCHED_TYPE_MONTHLY:
      VEXA_CHECK_LOG(1 <= t.startDay && t.startDay <= 31, t.startDay, false);
      break;
    case VEXA_SCHED_TYPE_WEEKLY: {
      std::string_view week(t.week, ::strnlen(t.week, sizeof t.week));
      bool days_only = week.size() == 7 && week.find_first_not_of("01") == week.npos;
      VEXA_CHECK_LOG(days_only && week.find('1') != week.npos, week.size(), false);
      break;
    }
    default:
      break;
  }
  return true;
}

// Writes minute, hour, day, month, weekday, user and the runner command separated by tabs, without
// a terminator, and returns the length. A daily task 5 at 7:30 gives 30, 7, *, *, *, root, then
// kTaskRunner followed by " --run id=5".
std::size_t format_task_line(const TaskLineFields &t, char *out) {
  char *p = out;
  p = put_number(p, t.runMin);
  *p++ = '\t';
  if (t.repeatHour == 0) p = put_number(p, t.runHour);
  else p = put_hour_list(p, t);
  *p++ = '\t';
  switch (t.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_YEARLY:
      p = put_number(p, t.startDay);
      *p++ = '\t';
      p = put_number(p, t.startMonth);
      p = put_text(p, "\t*\t");
      break;
    case VEXA_SCHED_TYPE_MONTHLY:
      p = put_number(p, t.startDay);
      p = put_text(p, "\t*\t*\t");
      break;
    case VEXA_SCHED_TYPE_WEEKLY: {
      p = put_text(p, "*\t*\t");
      bool first = true;
      for (int d = 0; d < 7; ++d) {
        // Position d of week becomes crontab weekday d, so "0100010" gives "1,5".
        if (t.week[d] == '0') continue;
        if (!first) *p++ = ',';
        *p++ = static_cast<char>('0' + d);
        first = false;
      }
      *p++ = '\t';
      break;
    }
    default:
      p = put_text(p, "*\t*\t*\t");
      break;
  }
  p = put_text(p, "root\t");
  p = put_text(p, kTaskRunner);
  p = put_text(p, " --run id=");
  p = put_signed(p, t.id);
  return static_cast<std::size_t>(p - out);
}

// Copies only the fields that the line uses.
TaskLineFields line_fields(const VEXA_SCHED_TASK &t) {
  TaskLineFields f{};
  f.id = t.id;
  f.type = t.type;
  std::memcpy(f.week, t.week, sizeof f.week);
  f.startMonth = t.startMonth;
  f.startDay = t.startDay;
  f.runHour = t.runHour;
  f.runMin = t.runMin;
  f.repeatHour = t.repeatHour;
  f.lastWorkHour = t.lastWorkHour;
  return f;
}

// The line is built in a kTaskLineMax buffer and appended by its returned length, so no terminator
// is needed.
void append_task_line(const VEXA_SCHED_TASK &t, std::string &out) {
  char line[kTaskLineMax];
  out.append(line, format_task_line(line_fields(t), line));
}

}  // namespace vexa::sched
