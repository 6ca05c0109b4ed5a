// The crontab line of a "vexaschedule" task.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "corelib/internal/diag.h"

#include "scheduler/internal/crond.h"

namespace vexa::sched {
namespace {

void appendf(std::string &out, const char *fmt, auto... args) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

// runHour, runHour + repeatHour, ... up to the larger of runHour and
// lastWorkHour, joined by "," (at most 127 characters).
std::string hour_list(const VEXA_SCHED_TASK &t) {
  std::string out;
  unsigned long last = std::max(t.runHour, t.lastWorkHour);
  for (unsigned long h = t.runHour; h <= last; h += t.repeatHour) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, out.empty() ? "%lu" : ",%lu", h);
    if (out.size() + static_cast<std::size_t>(n) > 127) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (h + t.repeatHour < h) break;  // no wrap-around
  }
  return out;
}

}  // namespace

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

void append_task_line(const VEXA_SCHED_TASK &t, std::string &out) {
  if (t.repeatHour == 0) {
    appendf(out, "%lu\t%lu\t", t.runMin, t.runHour);
  } else {
    appendf(out, "%lu\t%s\t", t.runMin, hour_list(t).c_str());
  }
  switch (t.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_YEARLY:
      appendf(out, "%lu\t%lu\t*\t", t.startDay, t.startMonth);
      break;
    case VEXA_SCHED_TYPE_MONTHLY:
      appendf(out, "%lu\t*\t*\t", t.startDay);
      break;
    case VEXA_SCHED_TYPE_WEEKLY: {
      out += "*\t*\t";
      bool first = true;
      for (int d = 0; d < 7; ++d) {
        if (t.week[d] == '0') continue;
        if (!first) out += ',';
        out += static_cast<char>('0' + d);
        first = false;
      }
      out += '\t';
      break;
    }
    default:
      out += "*\t*\t*\t";
      break;
  }
  appendf(out, "root\t%s --run id=%ld", kTaskRunner, t.id);
}

}  // namespace vexa::sched
