// Next trigger times around month ends, leap days, daylight-saving changes
// and once tasks, computed for a chosen local time (the clock of the
// computation is given; the machine's clock and zone are never touched: the
// zone is the process's TZ with the real zone files).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>

#include <gtest/gtest.h>

#include <vexasched/task.h>

#include "scheduler/internal/crond.h"

namespace {

// One row of the parameter table, copied field by field into a VEXA_SCHED_TASK by NextRun. tz
// becomes the process TZ, now is parsed by local_time, and expect is compared as a string with
// nextTriggerTime.
struct TriggerCase {
  const char *name;
  const char *tz;
  const char *now;  // local "YYYY-MM-DD HH:MM"
  int type;
  // These map, in order, to runHour, runMin, repeatHour and lastWorkHour.
  unsigned long hour, min, repeat, last;
  const char *start;  // "YYYY-MM-DD" for once, monthly and yearly tasks
  const char *week;
  const char *expect;
};

// ctest lists each case by its name, not by the bytes of the record.
void PrintTo(const TriggerCase &c, std::ostream *os) { *os << c.name; }

// Returns the epoch seconds of a local wall-clock time in zone tz. It sets TZ and calls tzset
// before mktime so that the conversion uses that zone, and TZ stays set afterwards, so
// next_trigger_at runs under the same zone. A failed parse is only reported through EXPECT, and
// the zeroed fields are still converted.
long long local_time(const char *tz, const char *text) {
  setenv("TZ", tz, 1);
  tzset();
  struct tm tm {};
  EXPECT_EQ(sscanf(text, "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                   &tm.tm_min),
            5);
  // For example, "2026-03-10 01:59" is scanned as year 2026 and month 3, then stored as tm_year
  // 126 and tm_mon 2. tm_isdst of -1 lets mktime decide whether daylight saving applies, which the
  // March and October cases need.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return static_cast<long long>(mktime(&tm));
}

class TriggerTime : public ::testing::TestWithParam<TriggerCase> {};

// The task is value-initialised, so a case with a null start leaves the start date at zero and
// every field not set here is zero.
TEST_P(TriggerTime, NextRun) {
  const TriggerCase &c = GetParam();
  VEXA_SCHED_TASK t{};
  t.id = 1;
  t.type = c.type;
  t.runHour = c.hour;
  t.runMin = c.min;
  t.repeatHour = c.repeat;
  t.lastWorkHour = c.last;
  // A null week means every one of the seven days. By the weekly rows, index 1 is Monday: from
  // Monday 2026-06-01 at 10:00, "0100000" gives the following Monday.
  std::strcpy(t.week, c.week ? c.week : "1111111");
  if (c.start) {
    int y, m, d;
    ASSERT_EQ(sscanf(c.start, "%d-%d-%d", &y, &m, &d), 3);
    t.startYear = static_cast<unsigned long>(y);
    t.startMonth = static_cast<unsigned long>(m);
    t.startDay = static_cast<unsigned long>(d);
  }
  long long now = local_time(c.tz, c.now);
  // The call must return 0, and the result is read back from t.nextTriggerTime.
  ASSERT_EQ(vexa::sched::next_trigger_at(t, now), 0);
  EXPECT_STREQ(t.nextTriggerTime, c.expect);
}

constexpr int kOnce = VEXA_SCHED_TYPE_ONCE, kDaily = VEXA_SCHED_TYPE_DAILY,
              kWeekly = VEXA_SCHED_TYPE_WEEKLY, kMonthly = VEXA_SCHED_TYPE_MONTHLY,
              kYearly = VEXA_SCHED_TYPE_YEARLY;
constexpr const char *kBerlin = "Europe/Berlin";

// Case names become test names, so each must be unique. In the repeat rows, runs fall at 8, 12, 16
// and 20, so at 12:00 the next run is 16:00. At 20:00 it is the next day's 08:00, which matches
// daily_at, where a time equal to now is not chosen. A start day of 31 in April expects 05-01
// 00:00, and a leap-day start in 2027 expects 03-01. Once tasks that have passed give "N/A".
INSTANTIATE_TEST_SUITE_P(
    Calendar, TriggerTime,
    ::testing::Values(
        TriggerCase{"daily_before", kBerlin, "2026-03-10 01:59", kDaily, 2, 0, 0, 0, nullptr, nullptr, "2026-03-10 02:00"},
        TriggerCase{"daily_at", kBerlin, "2026-03-10 02:00", kDaily, 2, 0, 0, 0, nullptr, nullptr, "2026-03-11 02:00"},
        TriggerCase{"year_end", kBerlin, "2026-12-31 23:59", kDaily, 0, 30, 0, 0, nullptr, nullptr, "2027-01-01 00:30"},
        TriggerCase{"repeat_later_today", kBerlin, "2026-05-05 12:00", kDaily, 8, 0, 4, 20, nullptr, nullptr, "2026-05-05 16:00"},
        TriggerCase{"repeat_done_today", kBerlin, "2026-05-05 20:00", kDaily, 8, 0, 4, 20, nullptr, nullptr, "2026-05-06 08:00"},
        TriggerCase{"monthly_31_in_april", kBerlin, "2026-04-30 10:00", kMonthly, 0, 0, 0, 0, "2026-01-31", nullptr, "2026-05-01 00:00"},
        TriggerCase{"monthly_later_this_month", kBerlin, "2026-02-10 10:00", kMonthly, 6, 0, 0, 0, "2026-01-15", nullptr, "2026-02-15 06:00"},
        TriggerCase{"monthly_31_in_december", kBerlin, "2026-12-31 23:00", kMonthly, 22, 0, 0, 0, "2026-01-31", nullptr, "2027-01-31 22:00"},
        TriggerCase{"monthly_not_started", kBerlin, "2026-02-10 10:00", kMonthly, 6, 0, 0, 0, "2026-07-04", nullptr, "2026-07-04 06:00"},
        TriggerCase{"leap_day_next_year_rolls", kBerlin, "2026-03-01 00:00", kYearly, 5, 0, 0, 0, "2024-02-29", nullptr, "2027-03-01 05:00"},
        TriggerCase{"leap_day_in_leap_year", kBerlin, "2028-02-28 12:00", kYearly, 5, 0, 0, 0, "2024-02-29", nullptr, "2028-02-29 05:00"},
        TriggerCase{"leap_day_itself", kBerlin, "2028-02-29 04:00", kYearly, 5, 0, 0, 0, "2024-02-29", nullptr, "2028-02-29 05:00"},
        TriggerCase{"once_passed", kBerlin, "2026-06-01 10:00", kOnce, 9, 0, 0, 0, "2026-05-31", nullptr, "N/A"},
        TriggerCase{"once_today_passed", kBerlin, "2026-06-01 10:00", kOnce, 9, 0, 0, 0, "2026-06-01", nullptr, "N/A"},
        TriggerCase{"once_today_later", kBerlin, "2026-06-01 08:00", kOnce, 9, 0, 0, 0, "2026-06-01", nullptr, "2026-06-01 09:00"},
        TriggerCase{"once_future", kBerlin, "2026-06-01 10:00", kOnce, 9, 5, 0, 0, "2027-01-02", nullptr, "2027-01-02 09:05"},
        TriggerCase{"weekly_next_week", kBerlin, "2026-06-01 10:00", kWeekly, 9, 0, 0, 0, nullptr, "0100000", "2026-06-08 09:00"},
        TriggerCase{"weekly_across_month", kBerlin, "2026-06-30 10:00", kWeekly, 9, 0, 0, 0, nullptr, "0000010", "2026-07-03 09:00"},
        TriggerCase{"weekly_no_day", kBerlin, "2026-06-01 10:00", kWeekly, 9, 0, 0, 0, nullptr, "0000000", "2026-06-09 09:00"},
        // Daylight saving: 29 March 2026 has no 02:30 in Berlin, 25 October two.
        TriggerCase{"dst_spring_eve", kBerlin, "2026-03-28 23:00", kDaily, 2, 30, 0, 0, nullptr, nullptr, "2026-03-29 02:30"},
        TriggerCase{"dst_spring_after", kBerlin, "2026-03-29 03:30", kDaily, 2, 30, 0, 0, nullptr, nullptr, "2026-03-30 02:30"},
        TriggerCase{"dst_autumn_between", kBerlin, "2026-10-25 02:30", kDaily, 2, 45, 0, 0, nullptr, nullptr, "2026-10-25 02:45"},
        TriggerCase{"dst_autumn_monthly_end", "America/New_York", "2026-10-31 23:00", kMonthly, 1, 30, 0, 0, "2026-01-31", nullptr, "2026-12-01 01:30"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
