// Fuzzes the reader of a system job's crontab line (the crontab is edited by
// other programs of the appliance too): any line. A line it accepts holds
// hours and weekdays in range; a valid record written as a line reads back
// as itself.
#include <cstring>
#include <string>

#include <vexasched/schedule.h>

#include "fuzz/fuzz_util.h"
#include "scheduler/internal/schedule_line.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vfuzz::quiet_syslog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // What VLIBCFileGetLine hands over: one line, at most 1023 bytes, a C string.
  std::string line(vfuzz::c_view(std::string_view(reinterpret_cast<const char *>(data), size)));
  line = line.substr(0, std::min(line.find('\n'), std::size_t{1023}));

  VEXASCHEDULE s{};
  const int r = vexa::sched::parse_schedule_line("fuzz", line.c_str(), s);
  FUZZ_CHECK(r == 1 || r == -1);
  if (r != 1) return 0;
  FUZZ_CHECK(0 <= s.wday && s.wday <= 127);
  FUZZ_CHECK(0 <= s.hourStart && s.hourStart <= 23 && 0 <= s.hourEnd && s.hourEnd <= 23);
  FUZZ_CHECK(0 <= s.hourInterval && s.hourInterval <= 23);
  FUZZ_CHECK(std::memchr(s.command, '\0', sizeof s.command));
  if (!vexa::sched::schedule_valid(s) || s.command[0] == '\0') return 0;

  // Written and read again: the same record (a single hour when the range
  // is empty or has no step).
  char written[1024];
  vexa::sched::schedule_line(s, written);
  VEXASCHEDULE back{};
  FUZZ_CHECK(vexa::sched::parse_schedule_line("fuzz", written, back) == 1);
  const bool range = s.hourInterval != 0 && s.hourStart != s.hourEnd;
  FUZZ_CHECK(back.minute == s.minute && back.wday == s.wday && back.hourStart == s.hourStart);
  FUZZ_CHECK(back.hourEnd == (range ? s.hourEnd : s.hourStart));
  FUZZ_CHECK(back.hourInterval == (range ? s.hourInterval : 0));
  FUZZ_CHECK(std::strcmp(back.command, s.command) == 0);
  return 0;
}
