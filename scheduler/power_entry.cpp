// The task view of a power schedule entry.
#include <cstring>
#include <string_view>

#include "corelib/internal/diag.h"
#include "scheduler/internal/power_sched.h"
#include "corelib/internal/fixed_text.h"

namespace vexa::sched::power {

// Each failed check logs the offending value and returns false at once; a wday above 0x7F would
// set a bit beyond the seven days.
bool entry_fits(const VEXA_POWER_SCHED &e) {
  VEXA_CHECK_LOG(e.hour <= 23, e.hour, false);
  VEXA_CHECK_LOG(e.minute <= 59, e.minute, false);
  VEXA_CHECK_LOG(e.wday <= 0x7F, e.wday, false);
  return true;
}

// The task's int fields are checked before entry_from_task narrows them; week is read up to its
// terminator or field end, so "1010101" passes while "10101" or "0000000" fail.
bool task_fits_entry(const VEXA_SCHED_TASK &t) {
  VEXA_CHECK_LOG(t.runHour <= 23, t.runHour, false);
  VEXA_CHECK_LOG(t.runMin <= 59, t.runMin, false);
  std::string_view week(t.week, ::strnlen(t.week, sizeof t.week));
  const bool days_only = week.size() == 7 && week.find_first_not_of("01") == week.npos;
  VEXA_CHECK_LOG(days_only && week.find('1') != week.npos, week.size(), false);
  return true;
}

// Any week character other than '0' sets day d as bit d, so "1000001" gives wday 0x41; hour and
// minute keep only their low byte (runHour 300 becomes 44).
VEXA_POWER_SCHED entry_from_task(const VEXA_SCHED_TASK &t) {
  VEXA_POWER_SCHED e{};
  e.enabled = t.state == VEXA_SCHED_STATE_ENABLED ? 1 : 0;
  for (int d = 0; d < 7; ++d)
    if (t.week[d] != '0') e.wday = static_cast<unsigned char>(e.wday | (1 << d));
  e.hour = static_cast<unsigned char>(t.runHour & 0xFF);
  e.minute = static_cast<unsigned char>(t.runMin & 0xFF);
  return e;
}

// Only enabled == 1 enables the task; fields not set here keep whatever the task already held.
void task_from_entry(int list, const VEXA_POWER_SCHED &e, VEXA_SCHED_TASK &t) {
  const bool off = list == VEXA_POWER_LIST_OFF;
  t.state = e.enabled == 1 ? VEXA_SCHED_STATE_ENABLED : VEXA_SCHED_STATE_DISABLED;
  for (int d = 0; d < 7; ++d) t.week[d] = (e.wday & (1 << d)) ? '1' : '0';
  t.week[7] = '\0';
  // Only the full seven-day mask 127 reads as daily; any other mask, 0 included, reads as weekly.
  t.type = e.wday == 127 ? VEXA_SCHED_TYPE_DAILY : VEXA_SCHED_TYPE_WEEKLY;
  t.runHour = t.lastWorkHour = e.hour;
  t.runMin = e.minute;
  t.repeatHour = 0;
  t.listable = t.canRunAppSameTime = t.canRunTaskSameTime = 1;
  t.canEditName = t.canEditOwner = 0;
  // Only power-off tasks may be run from the UI.
  t.canRunFromUi = off ? 1 : 0;
  copy_cut(t.app, "VEXA.KRT.TaskScheduler.AutoPower");
  copy_cut(t.appArgs, off ? "poweroff" : "poweron");
  copy_cut(t.appName, "#schedule:power_on_off#");
  copy_cut(t.action, off ? "#schedule:power_off#" : "#schedule:power_on#");
  t.backend = VEXA_SCHED_BACKEND_AUTOPOWER;
}

}  // namespace vexa::sched::power
