// Power-off crontab lines run the power-off feasibility check instead.
//
// Each line is added in its new form before its old form is removed, so a
// failure never loses a schedule.
#include <cstdio>
#include <cstring>

#include <vexasched/schedule.h>

#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"

int UpdatePoweroffSchedule(void) {
  constexpr const char *kOld = "/sbin/poweroff";
  for (;;) {
    VEXASCHEDULE s;
    std::memset(&s, 0, sizeof s);
    const int r = VEXAScheduleGet(kOld, &s);
    if (r < 0) {
      VEXA_LOG("Failed to get poweroff task");
      return -1;
    }
    if (r == 0) return 0;
    std::snprintf(s.command, sizeof s.command, "%s", "/usr/vexa/bin/vexa_poweroff_feasible_check");
    if (VEXAScheduleSetNoHup(&s, 1) < 0) {
      VEXA_LOG("Failed to set poweroff task");
      return -1;
    }
    if (VEXAScheduleRemoveNoHup(kOld) < 0) {
      VEXA_LOG("Failed to remove poweroff task");
      return -1;
    }
  }
}
