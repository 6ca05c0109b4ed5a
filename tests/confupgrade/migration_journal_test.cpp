// The journal of the start-up run: a rerun of the same upgrade resumes, the
// every-boot rows run once per boot, another upgrade starts afresh, a failing
// row is tried again, and temporary files of an interrupted run go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/credentials.h"
#include "confupgrade/system_settings.h"
#include "sandbox/sandbox.h"
#include "tests/confupgrade/keep_kernel_clock.h"

namespace {

constexpr const char *kVersion = "/etc/VERSION.previous";
constexpr const char *kJournal = "/usr/vexa/etc/migration.journal";
constexpr const char *kBootId = "/proc/sys/kernel/random/boot_id";
// Row 1 of the first table (every boot) deletes it.
constexpr const char *kManUtil = "/usr/vexa/etc/manutil.conf";
constexpr const char *kShadow = "root:$6$s$h:19000:0:99999:7:::\n";

// Texts of the error lines after their "unit:line " prefix.
std::vector<std::string> texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) {
    if (l.priority == LOG_ERR) out.push_back(l.text.substr(l.text.find(' ') + 1));
  }
  return out;
}

int count(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const auto &l : lines) n += l == text;
  return n;
}

bool resumed(vtest::Sandbox &sb) {
  for (const auto &t : texts(sb)) {
    if (t.rfind("resumed the migrations of this upgrade", 0) == 0) return true;
  }
  return false;
}

// Previous build 3247: rows 30 (shadow) and 31 (time daemon) of the upgrade,
// and the every-boot rows.
struct Appliance {
  vtest::Sandbox sb;
  explicit Appliance(const char *boot_id = "boot-a") {
    sb.write(kVersion, "buildnumber=\"3247\"\n");
    sb.write(UPDT_SHADOW, kShadow, 0640);
    sb.mkdir("/usr/vexa/etc");
    if (boot_id) sb.set_kernel_file("random/boot_id", std::string(boot_id) + "\n");
    sb.enter();
    vtest::keep_kernel_clock();
  }
  void run() {
    sb.clear_syslog();
    (void)UPDTConfigUpgrade(kVersion, "before_service_start", 1);
  }
  int upgrade_rows_run() { return count(texts(sb), "update config for version: 3247"); }
};

TEST(MigrationJournal, RerunOfTheSameUpgradeSkipsTheRowsDoneAndSaysSo) {
  Appliance a;
  a.run();
  EXPECT_EQ(a.upgrade_rows_run(), 2);
  EXPECT_FALSE(resumed(a.sb));
  const std::string ntp = a.sb.read(UPDT_NTP_CONF);
  const std::string journal = a.sb.read(kJournal);
  EXPECT_NE(journal.find("\ndone u30\ndone u31\n"), std::string::npos) << journal;
  a.run();
  EXPECT_EQ(a.upgrade_rows_run(), 0);
  EXPECT_TRUE(resumed(a.sb));
  EXPECT_EQ(a.sb.read(UPDT_NTP_CONF), ntp);
  EXPECT_EQ(a.sb.read(kJournal), journal);
}

TEST(MigrationJournal, EveryBootRowsRunOncePerKnownBoot) {
  struct Case {
    const char *what;
    const char *first_boot, *second_boot;  // nullptr: no boot id to read
    bool rerun_same_boot;                  // row 1 runs again in the same boot
    bool rerun_next_boot;
  } cases[] = {
      {"known boots", "boot-a", "boot-b", false, true},
      {"unknown boot", nullptr, nullptr, true, true},
      {"empty boot id", "", "", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Appliance a(c.first_boot);
    a.run();
    a.sb.write(kManUtil, "x\n");
    a.run();
    EXPECT_EQ(!a.sb.exists(kManUtil), c.rerun_same_boot);
    a.sb.write(kManUtil, "x\n");
    if (c.second_boot) a.sb.write(kBootId, std::string(c.second_boot) + "\n");
    a.run();
    EXPECT_EQ(!a.sb.exists(kManUtil), c.rerun_next_boot);
    // The upgrade's rows stay done across boots.
    EXPECT_EQ(a.upgrade_rows_run(), 0);
  }
}

TEST(MigrationJournal, AnotherUpgradeStartsAFreshJournal) {
  Appliance a;
  a.run();
  EXPECT_EQ(a.upgrade_rows_run(), 2);
  // The previous version file changed: another upgrade.
  a.sb.write(kVersion, "buildnumber=\"3247\"\nminorversion=\"2\"\n");
  a.run();
  EXPECT_EQ(a.upgrade_rows_run(), 2);
  EXPECT_FALSE(resumed(a.sb));
  // So does a new system (its own version file).
  a.sb.write("/etc.defaults/VERSION", "buildnumber=\"4100\"\n");
  a.run();
  EXPECT_EQ(a.upgrade_rows_run(), 2);
}

TEST(MigrationJournal, FailingRowIsNotRecordedAndRunsAgain) {
  // Row 4 (the time zone, every boot) fails without a configured zone: it
  // is not recorded and runs again at the rerun of the same boot; the rows
  // that succeeded do not.
  Appliance a;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    a.run();
    EXPECT_EQ(count(texts(a.sb), "get timezone failed"), 1);
    const std::string journal = a.sb.read(kJournal);
    EXPECT_EQ(journal.find("boot-done u4\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("boot-done u3\n"), std::string::npos) << journal;
    EXPECT_EQ(a.upgrade_rows_run(), run == 0 ? 2 : 0);
  }
}

TEST(MigrationJournal, EndOfAnUpdateRunKeepsNoJournal) {
  // The driver's own call (no boot table) selects again at every call.
  Appliance a;
  (void)UPDTConfigUpgrade(kVersion, "all", 0);
  EXPECT_FALSE(a.sb.exists(kJournal));
}

TEST(MigrationJournal, TornOrForeignJournalCountsAsEmpty) {
  for (const char *text : {"vexa migration journal 1\nupgrade 0123456789abcdef\ndone u30\ndone u31\n",
                           "something else\ndone u30\ndone u31\n", "vexa migration journal 1\nupgr"}) {
    SCOPED_TRACE(text);
    Appliance a;
    a.sb.write(kJournal, text);
    a.run();
    EXPECT_EQ(a.upgrade_rows_run(), 2);
  }
}

TEST(MigrationJournal, TemporaryFilesOfAnInterruptedRunAreRemoved) {
  Appliance a;
  struct Planted {
    const char *path;
    bool removed;
  } planted[] = {
      {"/etc/shadow.Ab12Cd", true},                    // beside a file the migrations rewrite
      {"/usr/vexa/etc/migration.journal.Qw12Er", true},  // the journal's, before it existed
      {"/etc/notours.Ab12Cd", false},                  // no such file beside it
      {"/etc/shadow.Ab-2Cd", false},                   // not a temporary name
      {"/etc/shadow.Ab12Cde", false},
      {"/etc/shadow.Ab12C", false},
      {"/var/shadow.Ab12Cd", false},                   // a folder the migrations do not write in
  };
  a.sb.write("/var/shadow", "x\n");
  for (const auto &p : planted) a.sb.write(p.path, "partial\n", 0600);
  // Not ours: another user's file, a link, a directory.
  a.sb.write("/etc/shadow.Us3r01", "x\n", 0600);
  ASSERT_EQ(chown("/etc/shadow.Us3r01", 1000, 1000), 0);
  ASSERT_EQ(symlink("/etc/shadow", "/etc/shadow.L1nk00"), 0);
  ASSERT_EQ(mkdir("/etc/shadow.D1r000", 0700), 0);
  a.run();
  for (const auto &p : planted) EXPECT_EQ(!a.sb.exists(p.path), p.removed) << p.path;
  EXPECT_TRUE(a.sb.exists("/etc/shadow.Us3r01"));
  struct stat st;
  EXPECT_EQ(lstat("/etc/shadow.L1nk00", &st), 0);
  EXPECT_TRUE(a.sb.exists("/etc/shadow.D1r000"));
  EXPECT_EQ(count(texts(a.sb), "removed /etc/shadow.Ab12Cd left by an interrupted run"), 1);
}

}  // namespace
