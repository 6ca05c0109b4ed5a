// Selection rule and walk of the migration tables, on tables of the same
// shape as the real ones whose rows only report that they ran.
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

#include "confupgrade/config_upgrade.h"
#include "sandbox/logged.h"
#include "sandbox/sandbox.h"

namespace {

// Row N of the first table logs "ran 1.N", row N of the second "ran 2.N".
template <int Table, int Row> int ran() {
  syslog(LOG_ERR, "ran %d.%d", Table, Row);
  return 0;
}
template <int Table, int Row> int fails() {
  syslog(LOG_ERR, "ran %d.%d", Table, Row);
  return -1;
}

constexpr int32_t kNet = UPDT_EVENT_BEFORE_NETWORK_START;
constexpr int32_t kSpace = UPDT_EVENT_BEFORE_SPACE_ASSEMBLE;
constexpr int32_t kSvc = UPDT_EVENT_BEFORE_SERVICE_START;

// Thresholds and events of the first table, in its order.
const UPDT_MIGRATION kFirst[] = {
    {0, ran<1, 1>, kSvc},     {0, ran<1, 2>, kSvc},     {0, ran<1, 3>, kSvc},
    {0, ran<1, 4>, kSvc},     {2170, ran<1, 5>, kSvc},  {2173, ran<1, 6>, kSvc},
    {2177, ran<1, 7>, kSvc},  {2178, ran<1, 8>, kSvc},  {2198, ran<1, 9>, kSvc},
    {2201, ran<1, 10>, kSvc}, {2205, ran<1, 11>, kSvc}, {2205, ran<1, 12>, kSvc},
    {2520, ran<1, 13>, kSvc}, {2532, ran<1, 14>, kSvc}, {2534, ran<1, 15>, kSvc},
    {2558, ran<1, 16>, kSvc}, {2615, ran<1, 17>, kSvc}, {2615, ran<1, 18>, kSvc},
    {2636, ran<1, 19>, kSvc}, {3199, ran<1, 20>, kSvc}, {3134, ran<1, 21>, kSvc},
    {3142, ran<1, 22>, kSvc}, {3157, ran<1, 23>, kSvc}, {3174, ran<1, 24>, kSvc},
    {3174, ran<1, 25>, kSvc}, {3186, ran<1, 26>, kSvc}, {3187, ran<1, 27>, kSvc},
    {3202, ran<1, 28>, kSvc}, {3246, ran<1, 29>, kSvc}, {3247, ran<1, 30>, kSvc},
    {3247, ran<1, 31>, kSvc}, {0, nullptr, UPDT_EVENT_ALL},
};
const UPDT_MIGRATION kSecond[] = {
    {0, ran<2, 1>, kSpace}, {0, ran<2, 2>, kSvc},  {0, ran<2, 3>, kNet},
    {0, ran<2, 4>, kSpace}, {0, ran<2, 5>, kNet},  {0, ran<2, 6>, kSvc},
    {0, ran<2, 7>, kSvc},   {0, nullptr, UPDT_EVENT_ALL},
};

std::vector<std::string> texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) {
    EXPECT_EQ(l.priority, LOG_ERR) << l.text;
    // Drop the "unit:line " prefix of the dispatcher's own lines.
    out.push_back(l.text.rfind("ran ", 0) == 0 ? l.text : vtest::log_text(l));
  }
  return out;
}

// The expected log of running the given rows: each row with a threshold is
// announced with it.
std::vector<std::string> expected_log(const std::vector<std::pair<int, int>> &rows) {
  std::vector<std::string> out;
  for (auto [table, row] : rows) {
    const auto &r = (table == 1 ? kFirst : kSecond)[row - 1];
    if (r.buildNumber) out.push_back("update config for version: " + std::to_string(r.buildNumber));
    out.push_back("ran " + std::to_string(table) + "." + std::to_string(row));
  }
  return out;
}

std::vector<std::pair<int, int>> rows(int table, std::initializer_list<int> first_last_pairs) {
  std::vector<std::pair<int, int>> out;
  auto it = first_last_pairs.begin();
  while (it != first_last_pairs.end()) {
    int a = *it++;
    int b = *it++;
    for (int i = a; i <= b; ++i) out.emplace_back(table, i);
  }
  return out;
}

std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Dispatcher, SelectsRowsByBuildAndEventInTableOrder) {
  struct Case {
    const char *what;
    uint32_t build;
    int event;
    bool boot;
    std::vector<std::pair<int, int>> ran;
  } cases[] = {
      {"network", 2205, kNet, true, rows(2, {3, 3, 5, 5})},
      {"space", 2205, kSpace, true, rows(2, {1, 1, 4, 4})},
      {"scemd", 1, UPDT_EVENT_BEFORE_SCEMD_START, true, {}},
      {"service 2205", 2205, kSvc, true, rows(1, {1, 4, 11, 31}) + rows(2, {2, 2, 6, 7})},
      {"service 2206", 2206, kSvc, true, rows(1, {1, 4, 13, 31}) + rows(2, {2, 2, 6, 7})},
      {"service 2178", 2178, kSvc, false, rows(1, {1, 4, 8, 31})},
      // Row 20 (3199) stands before rows 21 to 31 and runs before them.
      {"service 3199", 3199, kSvc, false, rows(1, {1, 4, 20, 20, 28, 31})},
      {"service 3135", 3135, kSvc, false, rows(1, {1, 4, 20, 20, 22, 31})},
      {"service 3200", 3200, kSvc, false, rows(1, {1, 4, 28, 31})},
      {"service 3247", 3247, kSvc, false, rows(1, {1, 4, 30, 31})},
      {"service 3248", 3248, kSvc, false, rows(1, {1, 4})},
      {"service 4000", 4000, kSvc, true, rows(1, {1, 4}) + rows(2, {2, 2, 6, 7})},
      // A negative build number compares as a very large unsigned one.
      {"service -5", static_cast<uint32_t>(-5), kSvc, false, rows(1, {1, 4})},
      {"all 3200 with boot table", 3200, UPDT_EVENT_ALL, true,
       rows(1, {1, 4, 28, 31}) + rows(2, {1, 7})},
      {"all 3200, end of an update", 3200, UPDT_EVENT_ALL, false, rows(1, {1, 4, 28, 31})},
      {"all 1", 1, UPDT_EVENT_ALL, true, rows(1, {1, 31}) + rows(2, {1, 7})},
      {"network, first table only", 1, kNet, false, {}},
  };
  vtest::Sandbox sb;
  sb.enter();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sb.clear_syslog();
    int result = UPDTRunMigrationTable(kFirst, c.build, c.event);
    if (c.boot && UPDTRunMigrationTable(kSecond, c.build, c.event) < 0) result = -1;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(texts(sb), expected_log(c.ran));
  }
}

TEST(Dispatcher, FailingMigrationsDoNotStopTheWalk) {
  const UPDT_MIGRATION table[] = {
      {0, ran<1, 1>, kSvc},      {0, fails<1, 2>, kSvc},     {2205, fails<1, 3>, kSvc},
      {2205, ran<1, 4>, kSvc},   {0, fails<1, 5>, kNet},     {0, ran<1, 6>, kSvc},
      {0, nullptr, UPDT_EVENT_ALL},
  };
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(UPDTRunMigrationTable(table, 2000, kSvc), -1);
  // A failure at threshold 0 names the previous build; a failure of a
  // threshold row adds no line of the dispatcher.
  EXPECT_EQ(texts(sb), (std::vector<std::string>{
                           "ran 1.1", "ran 1.2", "failed to update config for version: 2000",
                           "update config for version: 2205", "ran 1.3",
                           "update config for version: 2205", "ran 1.4", "ran 1.6"}));
  sb.clear_syslog();
  // Only the rows of the event count: the failing network row is not due.
  EXPECT_EQ(UPDTRunMigrationTable(table + 3, 2000, kSvc), 0);
  EXPECT_EQ(UPDTRunMigrationTable(table, 2206, kNet), -1);
}

TEST(Dispatcher, SingleRow) {
  const UPDT_MIGRATION failing = {0, fails<1, 1>, kSvc};
  const UPDT_MIGRATION end = {0, nullptr, UPDT_EVENT_ALL};
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(UPDTRunMigration(nullptr, 1, kSvc), -1);
  EXPECT_EQ(UPDTRunMigration(&end, 1, UPDT_EVENT_ALL), -1);
  EXPECT_EQ(UPDTRunMigration(&failing, 1, kNet), 0);  // not due: not run
  EXPECT_EQ(UPDTRunMigration(&failing, 1, kSvc), -1);
  EXPECT_EQ(texts(sb),
            (std::vector<std::string>{"ran 1.1", "failed to update config for version: 1"}));
  EXPECT_EQ(MigrateNone(), 0);
}

}  // namespace
