// Rows due at every start (build 0 of the first table, every row of the
// second) reach a fixed point on the realistic previous system: running one
// again leaves what the run before left. The table of exceptions names the
// rows whose result is by definition taken from the state before them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/service_files.h"
#include "tests/confupgrade/keep_kernel_clock.h"
#include "tests/confupgrade/startup_appliance.h"

namespace {

struct Settles {
  int after;           // applications after which a further one changes nothing
  const char *reason;
};

// UpdateZoneInfo writes "UTC" of /etc/sysconfig/clock from the daylight
// flag of the zone in effect before it sets the zone: after a zone change
// (Taipei to Amsterdam here) the second application changes the flag.
const std::map<UPDT_MIGRATE_FUNC, Settles> kExceptions = {
    {UpdateZoneInfo, {2, "clock flag from the zone in effect before"}},
};

struct Row {
  const char *table;
  int number;
  UPDT_MIGRATE_FUNC fn;
};

std::vector<Row> every_boot_rows() {
  std::vector<Row> rows;
  int n = 0;
  for (const UPDT_MIGRATION *r = gUpgradeMigrations; r->pfnMigrate; ++r) {
    ++n;
    if (r->buildNumber == 0) rows.push_back({"first", n, r->pfnMigrate});
  }
  n = 0;
  for (const UPDT_MIGRATION *r = gBootMigrations; r->pfnMigrate; ++r) rows.push_back({"second", ++n, r->pfnMigrate});
  return rows;
}

// One application in a process of its own, as each start runs it: the
// zone in effect is read afresh from /etc/localtime (a forked child keeps
// the zone its parent read; naming the same file differently makes the C
// library read it again).
void apply(UPDT_MIGRATE_FUNC fn) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TZ", ":/etc/localtime", 1);
    _exit(fn() < 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
}

// What one more application changes after `times` applications of the row on
// the previous system (one sandbox, gone when this returns).
std::string change_of_one_more(UPDT_MIGRATE_FUNC fn, int times) {
  vtest::Sandbox sb;
  sb.copy_tree_in(startup::startup_dir() + "/fixture", "/");
  sb.copy_in("/usr/share/zoneinfo/Europe/Amsterdam", "/usr/share/zoneinfo/Timezone/Amsterdam", 0644);
  sb.copy_in("/usr/share/zoneinfo/Asia/Taipei", "/etc/localtime", 0644);
  sb.enter();
  vtest::keep_kernel_clock();
  for (int i = 0; i < times; ++i) apply(fn);
  const auto before = startup::named_zones(vtest::snapshot(sb, startup::kRoots), sb);
  apply(fn);
  const auto after = startup::named_zones(vtest::snapshot(sb, startup::kRoots), sb);
  return vtest::tree_diff(before, after);
}

TEST(EveryBootRows, RunningAgainChangesNothing) {
  const auto rows = every_boot_rows();
  ASSERT_EQ(rows.size(), 11u);
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.table) + " table row " + std::to_string(row.number));
    const auto exception = kExceptions.find(row.fn);
    const int settles = exception == kExceptions.end() ? 1 : exception->second.after;
    EXPECT_EQ(change_of_one_more(row.fn, settles), "");
  }
}

}  // namespace
