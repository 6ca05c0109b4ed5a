// Reading a crontab line into a schedule record: VEXAScheduleGet.
#include <vexasched/schedule.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "scheduler/internal/crond.h"
#include "scheduler/internal/schedule_line.h"

namespace vexa::sched {

// Parses a tab-separated line of minute, hours, '*', '*', weekdays, root and command into out. out
// is written only on success (1); -1 is returned for an empty field or a bad or out-of-range hour.
int parse_schedule_line(const char *func, const char *line, VEXASCHEDULE &out) {
  VEXASCHEDULE s{};
  char hours[20] = {}, days[20] = {};
  // Fields that don't match keep their zero or empty values; the hour and day fields are checked
  // below.
  std::sscanf(line, "%d\t%19s\t*\t*\t%19s\troot\t%1023s", &s.minute, hours, days, s.command);
  if (hours[0] == '\0' || days[0] == '\0') {
    syslog(LOG_ERR, "%s(%d): wday or hours field from /etc/crontab is empty ", func, __LINE__);
    return -1;
  }
  if (std::strcmp(days, "*") == 0) {
    // "*" becomes the full mask 127, one bit for each day 0 to 6.
    s.wday = 127;
  } else {
    std::string_view rest(days);
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string item(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      int d = std::atoi(item.c_str());
      // Day d sets bit d, so "1,3" gives 0b1010 = 10; 7 is accepted without setting a bit, and
      // other values are logged and skipped.
      if (0 <= d && d <= 6) s.wday |= 1 << d;
      else if (d != 7)  // 7 is Sunday again
        syslog(LOG_ERR, "%s(%d): wday field exceeded. : %d", func, __LINE__, d);
    }
  }
  // Either "start-end/interval" or a plain hour of at most two characters; other forms, such as
  // "8-20" without an interval, are refused.
  if (std::strchr(hours, '-') && std::strchr(hours, '/')) {
    std::sscanf(hours, "%d-%d/%d", &s.hourStart, &s.hourEnd, &s.hourInterval);
  } else if (std::strlen(hours) <= 2) {
    s.hourStart = s.hourEnd = std::atoi(hours);
    s.hourInterval = 0;
  } else {
    syslog(LOG_ERR, "%s(%d): hour field format error. : %s", func, __LINE__, hours);
    return -1;
  }
  auto in_day = [](int h) { return 0 <= h && h <= 23; };
  if (!in_day(s.hourStart) || !in_day(s.hourEnd) || !in_day(s.hourInterval)) {
    syslog(LOG_ERR, "%s(%d): hour field exceeded. : ", func, __LINE__);
    return -1;
  }
  // For "8-20/4": (20 - 8) / 4 + 1 = 4 runs, at 8, 12, 16 and 20; a fixed hour gives 1.
  s.runsPerDay = s.hourInterval ? (s.hourEnd - s.hourStart) / s.hourInterval + 1 : 1;
  out = s;
  return 1;
}

}  // namespace vexa::sched

// Returns -1 when the crontab can't be read, 0 with ERR_NOT_FOUND when no line matches szSearch,
// otherwise the parse result.
extern "C" int VEXAScheduleGet(const char *szSearch, PVEXASCHEDULE pSchedule) try {
  VEXA_CHECK(szSearch && pSchedule, -1);
  char line[1024] = {};
  int r = VLIBCFileGetLine(vexa::sched::kCrontab, szSearch, line, sizeof line, 0);
  if (r < 0) {
    syslog(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab", __func__, __LINE__);
    return -1;
  }
  if (r == 0) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;
  }
  return vexa::sched::parse_schedule_line(__func__, line, *pSchedule);
} VEXA_ENTRY_CATCH(-1)
