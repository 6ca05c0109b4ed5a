// Building and checking the crontab line of a schedule record.
#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>

#include "scheduler/internal/schedule_line.h"
#include "corelib/internal/fixed_text.h"

namespace vexa::sched {

// Needs at least one of the seven weekday bits, hours within 0 to 23 with the start not after the
// end, an interval within 0 to 23 and a minute within 0 to 59.
bool schedule_valid(const VEXASCHEDULE &s) {
  return (s.wday & 0x7F) != 0 && 0 <= s.hourStart && s.hourStart <= 23 &&
         s.hourStart <= s.hourEnd && s.hourEnd <= 23 && 0 <= s.hourInterval &&
         s.hourInterval <= 23 && 0 <= s.minute && s.minute <= 59;
}

void log_schedule_invalid(const char *func, int line, const VEXASCHEDULE &s) {
  syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%s", func, line, s.hourStart,
         s.minute, s.hourInterval, s.hourEnd, s.command);
}

void schedule_line(const VEXASCHEDULE &s, char (&buf)[1024]) {
  char hours[40];
  // The range form is written only for a nonzero interval over more than one hour; otherwise only
  // the start hour is written, so 5-5/2 becomes "5".
  if (s.hourInterval != 0 && s.hourStart != s.hourEnd)
    std::snprintf(hours, sizeof hours, "%d-%d/%d", s.hourStart, s.hourEnd, s.hourInterval);
  else
    std::snprintf(hours, sizeof hours, "%d", s.hourStart);
  std::string days;
  // The full mask 127 becomes "*"; otherwise the set bits are listed, so wday 0x22 gives "1,5".
  if (s.wday == 127) {
    days = "*";
  } else {
    for (int d = 0; d < 7; ++d) {
      if (!(s.wday & (1 << d))) continue;
      if (!days.empty()) days += ',';
      days += static_cast<char>('0' + d);
    }
  }
  char minute[16];
  std::snprintf(minute, sizeof minute, "%d", s.minute);
  // The command is taken up to its field size, even when it has no terminator.
  std::string line = std::string(minute) + '\t' + hours + "\t*\t*\t" + days + "\troot\t" +
                     std::string(s.command, ::strnlen(s.command, sizeof s.command));
  copy_cut(buf, line);  // at most 1023 characters
}

}  // namespace vexa::sched
