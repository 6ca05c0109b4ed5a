// Passing the power-on timetable to the driver in UTC: VEXAAutoPowerOnHwSet.
#include <vexasched/autopower.h>

#include <ctime>

#include "corelib/internal/diag.h"
#include "scheduler/internal/bios_device.h"
#include "scheduler/internal/power_sched.h"

namespace vexa::sched::power {

// The controller keeps UTC: minutes, hours and weekday bits move by the
// local zone's offset at `now` (daylight-saving time included), carrying
// across midnight into the neighbouring weekday.
void to_utc(VEXA_POWER_ON_HW_SCHEDULE &s, long long now_value) {
  time_t now = static_cast<time_t>(now_value);
  ::tzset();
  long shift = 0;
  struct tm lt {};
  if (localtime_r(&now, &lt) && lt.tm_isdst > 0) {
    lt.tm_isdst = 0;
    shift = static_cast<long>(std::mktime(&lt) - now);
  }
  long offset = ::timezone - shift;  // seconds west of UTC
  long H = offset / 3600;
  long M = (offset % 3600) / 60;
  for (int i = 0; i < s.count && i < VEXA_POWER_SCHED_MAX; ++i) {
    VEXA_POWER_ON_HW_SLOT &slot = s.slots[i];
    long m = M + slot.minute;
    long carry = m < 0 ? -1 : (m > 59 ? 1 : 0);
    slot.minute = static_cast<unsigned char>((m + 60) % 60);
    long h = H + 24 + slot.hour + carry;
    slot.hour = static_cast<unsigned char>(h % 24);
    long day_shift = h / 24 - 1;
    unsigned char wday = 0;
    for (int d = 0; d < 7; ++d)
      if (slot.wday & (1 << d)) wday = static_cast<unsigned char>(wday | (1 << ((d + day_shift + 7) % 7)));
    slot.wday = wday;
  }
}

}  // namespace vexa::sched::power

extern "C" int VEXAAutoPowerOnHwSet(const VEXA_POWER_ON_HW_SCHEDULE *pSchedule) try {
  VEXA_CHECK_PTR_LOG(pSchedule, -1);
  vexa::sched::bios::Device dev;
  if (!dev.open()) return -1;
  VEXA_POWER_ON_HW_SCHEDULE s = *pSchedule;
  if (s.enabled) vexa::sched::power::to_utc(s, static_cast<long long>(std::time(nullptr)));
  if (dev.request(VEXA_BIOS_POWER_ON_SCHEDULE, &s) < 0) return -1;
  (void)VEXAPowerControllerCommand(s.enabled ? VEXA_POWER_CMD_AUTO_ON_ENABLE
                                             : VEXA_POWER_CMD_AUTO_ON_DISABLE);
  return 0;
} VEXA_ENTRY_CATCH(-1)
