// The journal of the start-up run: a rerun of the same upgrade resumes, the
// every-boot rows run once per boot, another upgrade starts afresh, a failing
// row is tried again, and temporary files of an interrupted run go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/credentials.h"
#include "confupgrade/migration_journal.h"
#include "confupgrade/system_settings.h"
#include "sandbox/logged.h"
#include "sandbox/sandbox.h"
#include "tests/confupgrade/keep_kernel_clock.h"

namespace {

constexpr const char *kVersion = "/etc/VERSION.previous";
constexpr const char *kJournal = "/usr/vexa/etc/migration.journal";
constexpr const char *kBootId = "/proc/sys/kernel/random/boot_id";
// Row 1 of the first table (every boot) deletes it.
constexpr const char *kManUtil = "/usr/vexa/etc/manutil.conf";
constexpr const char *kShadow = "root:$6$s$h:19000:0:99999:7:::\n";

int count(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const auto &l : lines) n += l == text;
  return n;
}

bool resumed(vtest::Sandbox &sb) { return vtest::logged_containing(sb, "resumed the migrations of this upgrade"); }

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
  int upgrade_rows_run() { return count(vtest::log_texts(sb), "update config for version: 3247"); }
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
    EXPECT_EQ(count(vtest::log_texts(a.sb), "get timezone failed"), 1);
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

// The mark of a run that was cut short, in a journal of this appliance's upgrade.
std::string interrupted_journal(const std::string &records = "") {
  return "vexa migration journal 1\nrunning\nupgrade " + vexa::confupgrade::upgrade_key(kVersion) + "\n" + records;
}

TEST(MigrationJournal, TemporaryFilesOfAnInterruptedRunAreRemoved) {
  Appliance a;
  struct Planted {
    const char *path;
    bool removed;
  } planted[] = {
      {"/etc/shadow.Ab12Cd", true},                      // beside a file the migrations rewrite
      {"/usr/vexa/etc/smb.conf.9xYz0Q", true},           // the same, in the appliance's folder
      {"/usr/vexa/etc/migration.journal.Qw12Er", true},  // the journal's
      {"/etc/resolv.conf.static.Mn34Op", true},          // beside the DNS setter's static file
      {"/etc/notours.Ab12Cd", false},                    // not a file the migrations rewrite
      {"/etc/resolv.conf.static", false},                // files of the settings library beside
      {"/etc/resolv.conf.update", false},                //   resolv.conf, which no row rewrites
      {"/etc/resolv.conf.backup", false},                // a word-like suffix
      {"/etc/shadow.Ab-2Cd", false},                     // not a temporary name
      {"/etc/shadow.Ab12Cde", false},
      {"/etc/shadow.Ab12C", false},
      {"/var/shadow.Ab12Cd", false},                     // a folder the migrations do not write in
  };
  a.sb.write("/var/shadow", "x\n");
  a.sb.write("/etc/resolv.conf", "nameserver 192.0.2.1\n");
  for (const auto &p : planted) a.sb.write(p.path, "partial\n", 0600);
  // Not ours: another user's file, a link, a directory.
  a.sb.write("/etc/shadow.Us3r01", "x\n", 0600);
  ASSERT_EQ(chown("/etc/shadow.Us3r01", 1000, 1000), 0);
  ASSERT_EQ(symlink("/etc/shadow", "/etc/shadow.L1nk00"), 0);
  ASSERT_EQ(mkdir("/etc/shadow.D1r000", 0700), 0);
  a.sb.write(kJournal, interrupted_journal());
  a.run();
  for (const auto &p : planted) EXPECT_EQ(!a.sb.exists(p.path), p.removed) << p.path;
  EXPECT_TRUE(a.sb.exists("/etc/shadow.Us3r01"));
  struct stat st;
  EXPECT_EQ(lstat("/etc/shadow.L1nk00", &st), 0);
  EXPECT_TRUE(a.sb.exists("/etc/shadow.D1r000"));
  EXPECT_EQ(count(vtest::log_texts(a.sb), "removed /etc/shadow.Ab12Cd left by an interrupted run"), 1);
  // The run ended: its mark is gone.
  EXPECT_EQ(a.sb.read(kJournal).find("\nrunning\n"), std::string::npos);
}

TEST(MigrationJournal, TemporaryFilesStayUnlessARunWasCutShort) {
  // Without the mark, another program's file in flight is never taken; only
  // the journal's own temporary files go.
  Appliance a;
  a.sb.write("/etc/shadow.Ab12Cd", "in flight\n", 0600);
  a.sb.write("/usr/vexa/etc/migration.journal.Qw12Er", "partial\n", 0600);
  a.run();
  EXPECT_TRUE(a.sb.exists("/etc/shadow.Ab12Cd"));
  EXPECT_FALSE(a.sb.exists("/usr/vexa/etc/migration.journal.Qw12Er"));
}

// What each step leaves on disk, which is what a kill right after it leaves
// for the next start: a row without saved files is recorded with the next
// write (a rerun of it is safe), a row with saved files is recorded at once,
// in the write that drops them, so its files are never put back once done.
TEST(MigrationJournal, EachWriteCarriesTheRowsDoneBeforeIt) {
  Appliance a;
  using vexa::confupgrade::Journal;
  using vexa::confupgrade::RowUndo;
  Journal j;
  j.load(vexa::confupgrade::upgrade_key(kVersion), "boot-a");
  ASSERT_TRUE(j.begin_run());
  const auto on_disk = [&] { return a.sb.read(kJournal); };
  const std::string head = "vexa migration journal 1\nrunning\nupgrade " + j.upgrade() + "\nboot boot-a\n";
  EXPECT_EQ(on_disk(), head);

  ASSERT_TRUE(j.record("u29", false));
  ASSERT_TRUE(j.record("u1", true));
  EXPECT_EQ(on_disk(), head) << "a kill here runs u29 and u1 again";
  EXPECT_TRUE(j.done("u29"));
  // Recorded at once (a row whose rerun ends elsewhere): with what was held.
  ASSERT_TRUE(j.record("u4", true, /*at_once=*/true));
  EXPECT_EQ(on_disk(), head + "done u29\nboot-done u1\nboot-done u4\n");

  RowUndo undo;
  undo.row = "u31";
  ASSERT_TRUE(j.begin_row(undo));
  EXPECT_EQ(on_disk(), head + "done u29\nboot-done u1\nboot-done u4\nundo u31\nend-undo\n");
  ASSERT_TRUE(j.record("u31", false));
  EXPECT_EQ(on_disk(), head + "done u29\ndone u31\nboot-done u1\nboot-done u4\n");

  ASSERT_TRUE(j.record("b2", true));
  EXPECT_EQ(on_disk(), head + "done u29\ndone u31\nboot-done u1\nboot-done u4\n");
  j.end_run();
  const std::string done = "vexa migration journal 1\nupgrade " + j.upgrade() +
                           "\nboot boot-a\ndone u29\ndone u31\nboot-done u1\nboot-done u4\nboot-done b2\n";
  EXPECT_EQ(on_disk(), done);

  // A failing row with saved files drops them and writes what was held.
  Journal k;
  k.load(vexa::confupgrade::upgrade_key(kVersion), "boot-a");
  ASSERT_TRUE(k.begin_run());
  ASSERT_TRUE(k.record("u30", false));
  ASSERT_TRUE(k.begin_row(undo));
  k.abandon_row();
  EXPECT_EQ(on_disk(), "vexa migration journal 1\nrunning\nupgrade " + k.upgrade() +
                           "\nboot boot-a\ndone u29\ndone u31\ndone u30\nboot-done u1\nboot-done u4\nboot-done b2\n");
}

// Row 31 (UpdateNtpRestrict) appends a line that is missing, so a second
// run after its change appends it again: the files of a row cut short are
// put back from its undo record before the row runs again.
TEST(MigrationJournal, RowCutShortRunsAgainFromItsSavedFiles) {
  const std::string before = "server 192.0.2.1\n";
  const std::string changed = before + "disable monitor\n";  // as the row left it
  struct Case {
    const char *what;
    std::string record;
    std::string ntp_after;  // /etc/ntp.conf after the rerun
    std::string shadow_after;
  } cases[] = {
      {"saved file put back",
       "undo u31\nfile 0644 0 0 " + std::to_string(before.size()) + " " UPDT_NTP_CONF "\n" + before + "\nend-undo\n",
       before + "disable monitor\nrestrict default kod nomodify notrap nopeer noquery\n"
                "restrict -6 default kod nomodify notrap nopeer noquery\n",
       kShadow},
      // The content is taken by its length: lines in it that look like
      // records ("done u31", "end-undo") are content.
      {"saved file with record-like lines",
       "undo u31\nfile 0644 0 0 18 " UPDT_NTP_CONF "\ndone u31\nend-undo\n\nend-undo\n",
       "done u31\nend-undo\ndisable monitor\nrestrict default kod nomodify notrap nopeer noquery\n"
       "restrict -6 default kod nomodify notrap nopeer noquery\n",
       kShadow},
      {"a file the row does not change is left alone",
       "undo u31\nfile 0644 0 0 2 " UPDT_SHADOW "\nx\n\nend-undo\n",
       changed + "restrict default kod nomodify notrap nopeer noquery\n"
                 "restrict -6 default kod nomodify notrap nopeer noquery\n",
       kShadow},
      {"torn record: nothing put back", "undo u31\nfile 0644 0 0 500 " UPDT_NTP_CONF "\n" + before,
       changed + "restrict default kod nomodify notrap nopeer noquery\n"
                 "restrict -6 default kod nomodify notrap nopeer noquery\n",
       kShadow},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Appliance a;
    a.sb.write(UPDT_NTP_CONF, changed);
    // Row 30 is done: the shadow file stays as it is.
    a.sb.write(kJournal, interrupted_journal("done u30\n" + c.record));
    a.run();
    EXPECT_EQ(a.sb.read(UPDT_NTP_CONF), c.ntp_after);
    EXPECT_EQ(a.sb.read(UPDT_SHADOW), c.shadow_after);
    const std::string journal = a.sb.read(kJournal);
    EXPECT_NE(journal.find("done u31\n"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("undo "), std::string::npos) << journal;
  }
}

}  // namespace
