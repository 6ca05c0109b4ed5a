// Entries of the power schedule: packing, task ids, and the task view of an
// entry.
#pragma once

#include <cstdint>
#include <optional>

#include <vexasched/autopower.h>
#include <vexasched/task.h>

namespace vexa::sched::power {

inline constexpr const char *kConf = "/etc/power_sched.conf";
inline constexpr const char *kFeasibleCheck = "/usr/vexa/bin/vexa_poweroff_feasible_check";
inline constexpr const char *kSectionNames[2] = {"Power On schedule", "Power Off schedule"};

// The entry as its file line's number.
constexpr long pack(const VEXA_POWER_SCHED &e) {
  return (static_cast<long>(e.enabled & 0x1) << 24) | (static_cast<long>(e.wday & 0x7F) << 16) |
         (static_cast<long>(e.hour & 0x1F) << 8) | static_cast<long>(e.minute & 0x3F);
}

constexpr VEXA_POWER_SCHED unpack(long v) {
  return {static_cast<unsigned char>((v >> 24) & 0xFF), static_cast<unsigned char>((v >> 16) & 0xFF),
          static_cast<unsigned char>((v >> 8) & 0xFF), static_cast<unsigned char>(v & 0xFF)};
}

// Task id of an entry of list 0 (power-on) or 1 (power-off).
constexpr long task_id(int list, const VEXA_POWER_SCHED &e) {
  return (list == VEXA_POWER_LIST_OFF ? 80000000L : 60000000L) + e.enabled * 10000000L +
         e.wday * 10000L + e.hour * 100L + e.minute;
}

struct DecodedId {
  int list;
  VEXA_POWER_SCHED entry;
};

// The list and entry a power id names; nothing for any other id.
constexpr std::optional<DecodedId> decode_id(long id) {
  if (id < 0) return std::nullopt;
  long q = id / 10000000L;
  if (q < 6 || q > 9) return std::nullopt;
  DecodedId d{q >= 8 ? VEXA_POWER_LIST_OFF : VEXA_POWER_LIST_ON,
              {static_cast<unsigned char>(q == 7 || q == 9 ? 1 : 0),
               static_cast<unsigned char>((id / 10000) % 1000),
               static_cast<unsigned char>((id / 100) % 100), static_cast<unsigned char>(id % 100)}};
  return d;
}

// Whether the entry holds values its power-off crontab line and the power-on
// timetable take: hour 0 to 23, minute 0 to 59, days a mask of seven bits.
// Whether the task describes such an entry: run hour 0 to 23, run minute 0
// to 59 (as set, before the entry's fields cut them), a week of seven
// "0"/"1" with at least one day. Otherwise both log the failed condition,
// record ERR_BAD_PARAMETER and give false.
bool entry_fits(const VEXA_POWER_SCHED &e);
bool task_fits_entry(const VEXA_SCHED_TASK &task);

// The entry a task describes.
VEXA_POWER_SCHED entry_from_task(const VEXA_SCHED_TASK &task);

// Fills the entry's fields into a task that holds the backend's defaults.
void task_from_entry(int list, const VEXA_POWER_SCHED &e, VEXA_SCHED_TASK &task);

// VEXAAutoPowerConfSet and VEXAAutoPowerScheduleModify with the power
// schedule's lock already held by the caller.
int conf_set_locked(int list, int count, const VEXA_POWER_SCHED *entries);
int schedule_modify_locked(long id, const VEXA_SCHED_TASK *task);

// The power-on timetable converted from local time to UTC at the time `now`.
void to_utc(VEXA_POWER_ON_HW_SCHEDULE &s, long long now);

}  // namespace vexa::sched::power
