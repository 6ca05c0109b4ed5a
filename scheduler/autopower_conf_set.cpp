// Writing one list of the power schedule: VEXAAutoPowerConfSet.
#include <vexasched/autopower.h>

#include <cstdio>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/replace_file.h"
#include "scheduler/internal/file_lock.h"
#include "scheduler/internal/power_sched.h"

namespace vexa::sched::power {

// The file is written whole beside /etc/power_sched.conf and renamed over
// it, so a failure leaves the old schedule and a reader never sees half of
// it; a list of more than VEXA_POWER_SCHED_MAX entries is refused.
int conf_set_locked(int list, int count, const VEXA_POWER_SCHED *entries) {
  VEXA_CHECK_LOG(list == VEXA_POWER_LIST_ON || list == VEXA_POWER_LIST_OFF, list, -1);
  VEXA_CHECK_LOG(0 <= count && count <= VEXA_POWER_SCHED_MAX, count, -1);
  VEXA_CHECK_LOG(count == 0 || entries, 0, -1);
  for (int i = 0; i < count; ++i) {
    if (!entry_fits(entries[i])) return -1;
  }

  VEXA_POWER_SCHED other[VEXA_POWER_SCHED_MAX];
  int other_count = VEXAAutoPowerConfGet(1 - list, VEXA_POWER_SCHED_MAX, other);
  if (other_count < 0) other_count = 0;  // an unreadable list counts as empty

  const VEXA_POWER_SCHED *lists[2];
  int counts[2];
  lists[list] = entries;
  counts[list] = count;
  lists[1 - list] = other;
  counts[1 - list] = other_count;

  std::string out;
  char buf[64];
  for (int l = 0; l < 2; ++l) {
    std::snprintf(buf, sizeof buf, "[%s]\n", kSectionNames[l]);
    out += buf;
    for (int i = 0; i < counts[l]; ++i) {
      std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(pack(lists[l][i])));
      out += buf;
    }
  }
  if (!replace_file(kConf, out, 0644)) return -1;
  return counts[0] + counts[1];
}

}  // namespace vexa::sched::power

extern "C" int VEXAAutoPowerConfSet(int list, int count, const VEXA_POWER_SCHED *pEntries) try {
  vexa::sched::FileLock lock;
  if (!lock.take(vexa::sched::kPowerSchedLock)) return -1;
  return vexa::sched::power::conf_set_locked(list, count, pEntries);
} VEXA_ENTRY_CATCH(-1)
