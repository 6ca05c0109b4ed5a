// Programming the power-on list into the controller: VEXAAutoPowerOnSet.
#include <vexasched/autopower.h>

#include "corelib/internal/diag.h"

extern "C" int VEXAAutoPowerOnSet(void) try {
  VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX];
  // A negative count means the power-on list could not be read, and the hardware is left
  // untouched.
  int n = VEXAAutoPowerConfGet(VEXA_POWER_LIST_ON, VEXA_POWER_SCHED_MAX, entries);
  if (n < 0) return -1;
  VEXA_POWER_ON_HW_SCHEDULE hw{};
  for (int i = 0; i < n; ++i) {
    if (entries[i].enabled != 1) continue;
    // Only entries whose enabled field is exactly 1 take a hardware slot, packed in order with no
    // gaps.
    hw.slots[hw.count++] = {entries[i].minute, entries[i].hour, entries[i].wday};
  }
  hw.enabled = hw.count > 0 ? 1 : 0;
  (void)VEXAEupStatusModify();
  if (VEXAAutoPowerOnHwSet(&hw) != 0) {
    VEXA_LOG("set auto poweron fail");
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
