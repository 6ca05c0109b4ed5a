// Migrations of schedules and services, each on a sandboxed appliance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <vexasched/task.h>
#include <vexasched/vexaschedgetter.h>
#include <vlibc/section.h>

#include "confupgrade/credentials.h"
#include "confupgrade/schedules.h"
#include "tests/confupgrade/migration_log.h"
#include "sandbox/sandbox.h"

namespace {

using Lines = std::vector<std::string>;
constexpr const char *kInfo = UPDT_INFO_CONF;
constexpr const char *kCrontab = "/etc/crontab";

// Reads one key through the settings library into a zeroed 1024-byte buffer. Any nonzero return
// becomes "(absent)", so a case can tell a removed key from one left with an empty value, such as
// the "none" section below, whose bkp_folders reads "" while its bkp_shares reads "(absent)".
std::string section_value(const char *file, const char *section, const char *key) {
  char value[1024] = {};
  return VLIBCFileGetSectionValue(file, section, key, value, sizeof value) == 0 ? value : "(absent)";
}

// A stored task, as the scheduler reads it back.
struct StoredTask {
  // Members are initialised in declaration order, so owned is allocated before t chooses between
  // it and none. A failed allocation then leaves t pointing at a zeroed task: the checks that read
  // through t still run, and the failure shows once, in the constructor.
  VEXA_SCHED_TASK *owned = VEXASchedTaskAlloc();
  VEXA_SCHED_TASK none{};  // read when no task could be allocated
  VEXA_SCHED_TASK *t = owned ? owned : &none;
  // Loads the task with this id from the store. A failed load is reported with the id, and the
  // checks then read whatever the load left in the task.
  explicit StoredTask(long id) {
    EXPECT_NE(owned, nullptr);
    if (owned) {
      EXPECT_EQ(VEXASchedTaskLoad(id, owned), 0) << id;
    }
  }
  ~StoredTask() { (void)VEXASchedTaskFree(owned); }
};

// Each name in a comma list becomes a folder path with a leading slash, joined by colons:
// "photo,video" gives "/photo:/video". A section that already has bkp_folders keeps it ("done"),
// an empty list gives an empty value ("none"), and other keys such as dest are untouched.
TEST(BkpSharesToFolders, ShareListsBecomeFolderLists) {
  vtest::Sandbox sb;
  sb.write(UPDT_LOCALBKP_CONF,
           "[photos]\n\tbkp_shares=\"photo,video\"\n\tdest=\"usb1\"\n"
           "[done]\n\tbkp_shares=\"old\"\n\tbkp_folders=\"/photo/2024\"\n[none]\n\tbkp_shares=\"\"\n");
  sb.write(UPDT_S3BKP_CONF, "[cloud]\n\tbkp_shares=\"docs\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBkpSharesToFolders(), 0);
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "bkp_folders"), "/photo:/video");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "dest"), "usb1");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "done", "bkp_folders"), "/photo/2024");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "none", "bkp_folders"), "");
  // The old key is removed from every section, whether or not it was converted.
  for (const char *s : {"photos", "done", "none"}) {
    EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, s, "bkp_shares"), "(absent)") << s;
  }
  // The same conversion applies to the S3 backup file, with one share giving one path.
  EXPECT_EQ(section_value(UPDT_S3BKP_CONF, "cloud", "bkp_folders"), "/docs");
  // A second run changes nothing.
  const std::string once = sb.read(UPDT_LOCALBKP_CONF);
  // Once no section holds bkp_shares there is nothing left to convert, so the file must come back
  // byte for byte.
  EXPECT_EQ(UpdateBkpSharesToFolders(), 0);
  EXPECT_EQ(sb.read(UPDT_LOCALBKP_CONF), once);
}

// Section "b" has no bkp_shares, and that stops the local file. "a", before it, is already
// converted; "c", after it, keeps its old key; and the network file, handled after the local one,
// is not touched at all.
TEST(BkpSharesToFolders, SectionWithoutSourcesStopsItsFile) {
  vtest::Sandbox sb;
  sb.write(UPDT_LOCALBKP_CONF, "[a]\n\tbkp_shares=\"x\"\n[b]\n\tdest=\"usb1\"\n[c]\n\tbkp_shares=\"y\"\n");
  sb.write(UPDT_NETBKP_CONF, "[n]\n\tbkp_shares=\"z\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBkpSharesToFolders(), -1);
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "a", "bkp_folders"), "/x");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "c", "bkp_shares"), "y");
  EXPECT_EQ(section_value(UPDT_NETBKP_CONF, "n", "bkp_shares"), "z");
  EXPECT_EQ(vtest::errors(sb), (Lines{"Fail to convert bkp_share to bkp_folder in /etc/vexalocalbkp.conf",
                                      "Failed to UpdateLocalBkpConf"}));
}

// For passwd, shadow and group, files comes first, then the sources the info file turns on. Any
// that were already there stay, and the line is rewritten with single spaces. Lines for other
// databases, such as hosts, keep their spacing.
TEST(NsswitchConf, DirectoryOrDomainSourceFirst) {
  constexpr const char *kPlain = "passwd:\tfiles\nshadow:\tfiles\ngroup:\tfiles\nhosts:\tfiles dns\n";
  struct Case {
    const char *info;
    const char *before;  // nullptr: only the factory copy exists
    const char *after;
  } cases[] = {
      {"ldapbinded=\"yes\"\ndomainjoined=\"yes\"\n", "passwd:\tfiles winbind\nshadow:\tfiles winbind\ngroup:\tfiles\nhosts:\tfiles dns\n",
       "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap\nhosts:\tfiles dns\n"},
      {"domainjoined=\"yes\"\n", "passwd: files ldap\nshadow: winbind files ldap\ngroup: files\nhosts: dns\n",
       "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind\nhosts: dns\n"},
      {"domainjoined=\"yes\"\n", nullptr,
       "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\nhosts:\tfiles dns\n"},
      {"ldapbinded=\"no\"\ndomainjoined=\"no\"\n", kPlain, kPlain},
  };
  // Each case gets a fresh sandbox that always holds the factory copy. The last case has both
  // sources off and expects the file unchanged, tabs included.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.info) + (c.before ? c.before : "(factory copy)"));
    vtest::Sandbox sb;
    sb.write(kInfo, c.info);
    sb.write("/etc.defaults/nsswitch.conf", kPlain);
    if (c.before) sb.write("/etc/nsswitch.conf", c.before);
    sb.enter();
    EXPECT_EQ(UpdateNsswitchConf(), 0);
    EXPECT_EQ(sb.read("/etc/nsswitch.conf"), c.after);
  }
}

// The migrations below create scheduler tasks and edit crontab entries.

// An appliance root with the folder of the persistent task store.
struct Appliance : vtest::Sandbox {
  Appliance() { mkdir("/usr/vexa/etc"); }
};

// Each crontab line that runs a backup tool with -a "name" becomes a task, and its id is stored in
// that section's schedule_id. Ids are given in the order the lines appear, so photos gets 1 and
// offsite gets 2. A section with no line, such as docs, gets -1.
TEST(BackupCrontabSched, ScheduleBecomesATaskLinkedFromTheSection) {
  Appliance sb;
  sb.write(kCrontab,
           "30\t2\t*\t*\t1,3\troot\t/usr/vexa/bin/vexalocalbkp -a \"photos\"\n"
           "0\t1-23/6\t*\t*\t*\troot\t/usr/vexa/bin/vexanetbkp -a \"offsite\"\n"
           "10\t*\t*\t*\t*\troot\t/bin/true\n");
  sb.write(UPDT_LOCALBKP_CONF, "[photos]\n\tbkp_folders=\"/photo\"\n[docs]\n\tbkp_folders=\"/docs\"\n");
  sb.write(UPDT_NETBKP_CONF, "[offsite]\n\tbkp_folders=\"/photo\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  const std::string photos = section_value(UPDT_LOCALBKP_CONF, "photos", "schedule_id");
  const std::string offsite = section_value(UPDT_NETBKP_CONF, "offsite", "schedule_id");
  EXPECT_EQ(photos, "1");
  EXPECT_EQ(offsite, "2");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "docs", "schedule_id"), "-1");
  // The old lines are gone; the scheduler's own lines run the tasks.
  const std::string crontab = sb.read(kCrontab);
  EXPECT_EQ(crontab.find("vexalocalbkp"), std::string::npos) << crontab;
  EXPECT_EQ(crontab.find("vexanetbkp"), std::string::npos) << crontab;
  EXPECT_NE(crontab.find("10\t*\t*\t*\t*\troot\t/bin/true\n"), std::string::npos) << crontab;

  StoredTask local(1);
  // The weekday field "1,3" sets positions 1 and 3 of the seven-character week string, giving
  // "0101000".
  EXPECT_STREQ(local.t->week, "0101000");
  EXPECT_EQ(local.t->type, VEXA_SCHED_TYPE_WEEKLY);
  EXPECT_EQ(local.t->runHour, 2u);
  EXPECT_EQ(local.t->runMin, 30u);
  EXPECT_STREQ(local.t->name, "photos");
  EXPECT_STREQ(local.t->cmd, "/usr/vexa/bin/vexalocalbkp -a \"photos\"");
  EXPECT_STREQ(local.t->app, "VEXA.KRT.BackupApp.LocalBackup");
  EXPECT_STREQ(local.t->action, "#tree:leaf_usbbkp#");
  EXPECT_STREQ(local.t->appName, "#backup:app_name#");
  EXPECT_EQ(local.t->canRunFromUi, 0);
  EXPECT_EQ(local.t->canRunTaskSameTime, 1);
  StoredTask net(2);
  // A weekday of "*" sets all seven days. The hour field "1-23/6" gives a first hour of 1, a
  // repeat every 6 hours and a last hour of 23.
  EXPECT_STREQ(net.t->week, "1111111");
  EXPECT_EQ(net.t->runHour, 1u);
  EXPECT_EQ(net.t->repeatHour, 6u);
  EXPECT_EQ(net.t->lastWorkHour, 23u);
  EXPECT_STREQ(net.t->app, "VEXA.KRT.BackupApp.NetBackup");
}

// Without its crontab line, photos has nothing to rebuild its schedule from. The second run must
// leave its link at 1 and the file byte-identical rather than reset the section to -1.
TEST(BackupCrontabSched, SecondRunKeepsTheLinks) {
  // Once the crontab lines are gone, a second run must not cut the links.
  Appliance sb;
  sb.write(kCrontab, "30\t2\t*\t*\t1,3\troot\t/usr/vexa/bin/vexalocalbkp -a \"photos\"\n");
  sb.write(UPDT_LOCALBKP_CONF, "[photos]\n\tbkp_folders=\"/photo\"\n[docs]\n\tbkp_folders=\"/docs\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  const std::string once = sb.read(UPDT_LOCALBKP_CONF);
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "schedule_id"), "1");
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  EXPECT_EQ(sb.read(UPDT_LOCALBKP_CONF), once);
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "schedule_id"), "1");
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "docs", "schedule_id"), "-1");
}

TEST(BackupCrontabSched, RunAfterAnInterruptedMoveOnlyRemovesTheLine) {
  // The first run was cut off after linking task 1, before its crontab line
  // went: the next run must not create a second task for it.
  Appliance sb;
  const char *line = "30\t2\t*\t*\t1,3\troot\t/usr/vexa/bin/vexalocalbkp -a \"photos\"\n";
  sb.write(kCrontab, line);
  sb.write(UPDT_LOCALBKP_CONF, "[photos]\n\tbkp_folders=\"/photo\"\n");
  sb.enter();
  ASSERT_EQ(UpdateBackupCrontabSched(), 0);
  ASSERT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "schedule_id"), "1");
  std::string crontab = sb.read(kCrontab);
  // The old line is put back at the top, as though the run had stopped after linking the task.
  crontab.insert(0, line);  // the old line back, as the interruption left it
  sb.write(kCrontab, crontab);
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  // The link already there is kept, so the second run only drops the line.
  EXPECT_EQ(section_value(UPDT_LOCALBKP_CONF, "photos", "schedule_id"), "1");
  EXPECT_EQ(sb.read(kCrontab).find("vexalocalbkp"), std::string::npos) << sb.read(kCrontab);
  // Task 2 must not exist, which shows the rerun did not create a duplicate task.
  VEXA_SCHED_TASK *second = VEXASchedTaskAlloc();
  ASSERT_NE(second, nullptr);
  (void)VEXASchedTaskLoad(2, second);
  EXPECT_EQ(second->state, VEXA_SCHED_STATE_NOT_EXISTED);
  VEXASchedTaskFree(second);
}

// Every section of the LUN file gets dest_type, with or without a crontab line. It is 0 when both
// bkp_server and bkp_ip are empty, and 1 when either one is set. Only byip has a line, so it is
// task 1.
TEST(BackupCrontabSched, LunTasksGetTheirDestination) {
  Appliance sb;
  sb.write(UPDT_LUNBKP_CONF,
           "[local]\n\tbkp_server=\"\"\n\tbkp_ip=\"\"\n[byip]\n\tbkp_ip=\"10.0.0.9\"\n"
           "[byname]\n\tbkp_server=\"backup.example.com\"\n");
  sb.write(kCrontab, "0\t0\t*\t*\t0\troot\t/usr/vexa/bin/vexalunbkp --eq \"byip\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  EXPECT_EQ(section_value(UPDT_LUNBKP_CONF, "local", "dest_type"), "0");
  EXPECT_EQ(section_value(UPDT_LUNBKP_CONF, "byip", "dest_type"), "1");
  EXPECT_EQ(section_value(UPDT_LUNBKP_CONF, "byname", "dest_type"), "1");
  StoredTask lun(1);
  EXPECT_STREQ(lun.t->action, "#lunbkp:net_lunbkp#");
  EXPECT_STREQ(lun.t->app, "VEXA.KRT.BackupApp.LUNBackup");
}

// A task name holding "$(" is skipped. Its crontab line is kept exactly as it was, no task is
// made, and one error is logged.
TEST(BackupCrontabSched, TaskNameWithShellCharactersKeepsItsCrontabLine) {
  Appliance sb;
  const char *line = "0\t0\t*\t*\t0\troot\t/usr/vexa/bin/vexalocalbkp -a \"x$(reboot)\"\n";
  sb.write(kCrontab, line);
  sb.write(UPDT_LOCALBKP_CONF, "[x$(reboot)]\n\tbkp_folders=\"/x\"\n");
  sb.enter();
  EXPECT_EQ(UpdateBackupCrontabSched(), 0);
  EXPECT_EQ(sb.read(kCrontab), line);
  EXPECT_EQ(vtest::errors(sb),
            Lines{"Skip backup task with shell characters in its name in /etc/vexalocalbkp.conf"});
}

// The first migration makes tasks 1 (cloud) and 2 (more). The section "gone" links to task 7,
// which was never created.
TEST(AllBackupSchedSetting, TasksGetTheCurrentCommand) {
  Appliance sb;
  sb.write(kCrontab, "30\t2\t*\t*\t1\troot\t/usr/vexa/bin/vexanetbkps3 --s3add \"cloud\"\n"
                     "30\t3\t*\t*\t1\troot\t/usr/vexa/bin/vexanetbkps3 --s3add \"more\"\n");
  sb.write(UPDT_S3BKP_CONF, "[cloud]\n\tbkp_folders=\"/x\"\n[gone]\n\tschedule_id=\"7\"\n[more]\n\tbkp_folders=\"/y\"\n");
  sb.enter();
  ASSERT_EQ(UpdateBackupCrontabSched(), 0);
  // Tasks 1 and 2; the section "gone" links to a task that no longer exists,
  // which does not keep the task after it from being saved again.
  EXPECT_EQ(UpdateAllBackupSchedSetting(), 0);
  // Task 2 comes after the broken link, and it still carries the current command and both flags
  // set to 1.
  StoredTask more(2);
  EXPECT_STREQ(more.t->cmd, "/usr/vexa/bin/vexanetbkps3 --s3add \"more\"");
  EXPECT_EQ(more.t->canRunAppSameTime, 1);
  EXPECT_EQ(more.t->canRunTaskSameTime, 1);
}

// Each line holds disks, a test type, a hex day mask and a time. "7f" sets all seven low bits and
// gives a daily task. "41" sets bits 0 and 6, giving week "1000001", and "2" gives "0100000". The
// smartctl crontab lines and the file itself are removed.
TEST(SmartTasks, SelfTestSchedulesBecomeTasks) {
  Appliance sb;
  sb.write(UPDT_SMARTTASKS, "/dev/sda\tquick\t7f\t3:00\n/dev/sdcb\textend\t41\t4:30\n/dev/sdq\tquick\t2\t1:05\n"
                            "/dev/sda,/dev/sdb\tquick\t1\t2:00\n");
  sb.write(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n"
                     "0\t4\t*\t*\t0\troot\t/usr/vexa/bin/smartctl -t long /dev/sdb\n10\t*\t*\t*\t*\troot\t/bin/true\n");
  sb.enter();
  EXPECT_EQ(UpdateSmartTasksToScheduler(), 0);
  EXPECT_FALSE(sb.exists(UPDT_SMARTTASKS));
  EXPECT_EQ(sb.read(kCrontab).find("smartctl"), std::string::npos) << sb.read(kCrontab);
  // The descriptions are set with their double quotes; the task store reads
  // a value without one enclosing pair, so they read back without them.
  struct Expect {
    long id;
    const char *name;
    int type;
    const char *week;
    unsigned long hour, minute;
    const char *action;
    const char *cmd;
  } expect[] = {
      {1, "Test on disk 1", VEXA_SCHED_TYPE_DAILY, "1111111", 3, 0, "#smart:smart_desc_quick_sel#",
       "/usr/vexa/bin/vexa_smart_test --type=quick --disk=sel /dev/sda"},
      {2, "Test on VX513-3 disk 2", VEXA_SCHED_TYPE_WEEKLY, "1000001", 4, 30,
       "#smart:smart_desc_extend_sel#", "/usr/vexa/bin/vexa_smart_test --type=extend --disk=sel /dev/sdcb"},
      {3, "Test on eSata", VEXA_SCHED_TYPE_WEEKLY, "0100000", 1, 5, "#smart:smart_desc_quick_sel#",
       "/usr/vexa/bin/vexa_smart_test --type=quick --disk=sel /dev/sdq"},
      {4, "Test on /dev/sda,/dev/sdb", VEXA_SCHED_TYPE_WEEKLY, "1000000", 2, 0,
       "#smart:smart_desc_quick_sel#", "/usr/vexa/bin/vexa_smart_test --type=quick --disk=sel /dev/sda,/dev/sdb"},
  };
  // The expected names are taken as the migration produces them from each disk field. A comma list
  // of disks is used as it stands.
  for (const auto &e : expect) {
    SCOPED_TRACE(e.name);
    StoredTask t(e.id);
    EXPECT_STREQ(t.t->name, e.name);
    EXPECT_EQ(t.t->type, e.type);
    EXPECT_STREQ(t.t->week, e.week);
    EXPECT_EQ(t.t->runHour, e.hour);
    EXPECT_EQ(t.t->runMin, e.minute);
    EXPECT_EQ(t.t->lastWorkHour, e.hour);
    EXPECT_STREQ(t.t->action, e.action);
    EXPECT_STREQ(t.t->cmd, e.cmd);
    EXPECT_STREQ(t.t->app, "VEXA.KRT.TaskScheduler.SMART");
  }
  StoredTask first(1);
  // The application arguments carry the selected disks, the range and the style as JSON.
  EXPECT_STREQ(first.t->appArgs, "{\"selected_disks\":\"/dev/sda\",\"test_range\":\"sel\",\"test_style\":\"quick\"}");
}

// Name, command and application arguments are made in 256-byte buffers: a
// long list of disks is cut to 255 bytes in each, the rest of the task as usual.
TEST(SmartTasks, LongDiskListsAreCutToTheirBuffers) {
  std::string disks;
  // Builds 26 disks, "/dev/sdaa" to "/dev/sdza", each 9 bytes long. With 25 commas the list is
  // 26*9+25 = 259 bytes, already over 255 on its own.
  for (char c = 'a'; c <= 'z'; ++c) disks += std::string(disks.empty() ? "" : ",") + "/dev/sd" + c + "a";
  ASSERT_GT(disks.size(), 255u);
  Appliance sb;
  sb.write(UPDT_SMARTTASKS, disks + "\tquick\t7f\t3:00\n");
  sb.write(kCrontab, "10\t*\t*\t*\t*\troot\t/bin/true\n");
  sb.enter();
  ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
  StoredTask t(1);
  // Each field keeps its first 255 bytes, which with the terminator fills 256, however much of the
  // prefix or the disk list that takes in.
  EXPECT_EQ(std::string(t.t->name), ("Test on " + disks).substr(0, 255));
  EXPECT_EQ(std::string(t.t->cmd), ("/usr/vexa/bin/vexa_smart_test --type=quick --disk=sel " + disks).substr(0, 255));
  EXPECT_EQ(std::string(t.t->appArgs), ("{\"selected_disks\":\"" + disks).substr(0, 255));
  EXPECT_EQ(t.t->runHour, 3u);
}

TEST(SmartTasks, NothingSavedKeepsTheFileAndTheCrontab) {
  Appliance sb;
  const char *tasks = "/dev/sda\tquick\t7f\t3:00\n";
  const char *crontab = "0\t3\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n";
  sb.write(UPDT_SMARTTASKS, tasks);
  sb.write(kCrontab, crontab);
  sb.mkdir("/tmp/scheduled_tasks");  // the task store cannot be written
  sb.enter();
  // Saving fails, so the run returns -1 and leaves the source file and the crontab as they were,
  // which lets a later run try again.
  EXPECT_EQ(UpdateSmartTasksToScheduler(), -1);
  EXPECT_EQ(sb.read(UPDT_SMARTTASKS), tasks);
  EXPECT_EQ(sb.read(kCrontab), crontab);
}

TEST(SmartTasks, LinesThatCannotBeSchedulesAreSkipped) {
  Appliance sb;
  sb.write(UPDT_SMARTTASKS, "/dev/sda\tquick\t7f\t3:00\n/dev/sdb\tquick\t7f\t99:00\n\ngarbage\n"
                            "/dev/sdd\tquick\t80\t1:00\n/dev/sdc\textend\t1\t4:00\n");
  sb.write(kCrontab, "10\t*\t*\t*\t*\troot\t/bin/true\n");
  sb.enter();
  EXPECT_EQ(UpdateSmartTasksToScheduler(), 0);
  EXPECT_FALSE(sb.exists(UPDT_SMARTTASKS));
  EXPECT_EQ(vtest::errors(sb), (Lines{"Skip malformed line 2 of /usr/vexa/etc/smarttasks.info",
                                      "Skip malformed line 4 of /usr/vexa/etc/smarttasks.info",
                                      "Skip malformed line 5 of /usr/vexa/etc/smarttasks.info"}));
  StoredTask second(2);
  EXPECT_STREQ(second.t->name, "Test on disk 3");
}

// Active poweroff lines, with or without arguments, get the feasibility check as their command and
// keep their schedule fields. The commented line is kept, and the rewritten lines are written
// after it.
TEST(PoweroffSchedule, LinesRunTheFeasibilityCheck) {
  Appliance sb;
  sb.write(kCrontab, "0\t23\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n# 0\t6\t*\t*\t*\troot\t/sbin/poweroff\n"
                     "30\t1\t*\t*\t*\troot\t/sbin/poweroff -f\n");
  sb.enter();
  EXPECT_EQ(UpdatePoweroffSchedule(), 0);
  EXPECT_EQ(sb.read(kCrontab),
            "# 0\t6\t*\t*\t*\troot\t/sbin/poweroff\n"
            "0\t23\t*\t*\t1,2,3,4,5\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n"
            "30\t1\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n");
}

TEST(PoweroffSchedule, LineThatCannotBeRewrittenStays) {
  // Weekday 7 alone reads as no day: the new line cannot be written, and the
  // old one is kept rather than lost.
  Appliance sb;
  const char *crontab = "0\t23\t*\t*\t7\troot\t/sbin/poweroff\n";
  sb.write(kCrontab, crontab);
  sb.enter();
  // The run reports the failure and leaves the crontab byte for byte.
  EXPECT_EQ(UpdatePoweroffSchedule(), -1);
  EXPECT_EQ(sb.read(kCrontab), crontab);
}

// Creates the TFTP service file in the services folder, and a second run must produce the same
// bytes.
TEST(TftpServiceConf, RegisteredInTheSystemDirectory) {
  Appliance sb;
  sb.enter();
  EXPECT_EQ(UpdateTftpServiceConf(), 0);
  // The section holds its six keys (in the hash's order), values quoted.
  const std::string once = sb.read("/usr/vexa/etc/services.d/vexa_tftpsys.sc");
  for (const char *line :
       {"\tport_forward=\"yes\"\n", "\tdesc=\"TFTP\"\n", "\tdesc_key=\"firewall:firewall_service_desc_tftp\"\n",
        "\ttitle=\"TFTP\"\n", "\ttitle_key=\"firewall:firewall_service_opt_tftp\"\n", "\tdst.ports=\"69/udp\"\n"}) {
    EXPECT_NE(once.find(line), std::string::npos) << line << once;
  }
  // The file must start with a blank line before the section header, which rfind at position 0
  // checks as a prefix.
  EXPECT_EQ(once.rfind("\n[TFTP]\n", 0), 0u) << once;
  EXPECT_EQ(UpdateTftpServiceConf(), 0);
  EXPECT_EQ(sb.read("/usr/vexa/etc/services.d/vexa_tftpsys.sc"), once);
}

TEST(GuestNetDhcp, GuestSubnetFollowsTheWirelessOne) {
  struct Case {
    const char *ip, *mask, *gbr, *start, *end;
  } cases[] = {
      {"192.168.1.1", "255.255.255.0", "192.168.2.1", "192.168.2.2", "192.168.2.254"},
      {"10.0.0.5", "255.255.255.128", "10.0.0.129", "10.0.0.130", "10.0.0.254"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ip);
    Appliance sb;
    sb.write("/etc.defaults/vexainfo.conf", "support_pci_wifi=\"yes\"\n");
    sb.write("/etc/sysconfig/network-scripts/ifcfg-lbr0",
             std::string("DEVICE=lbr0\nIPADDR=") + c.ip + "\nNETMASK=" + c.mask + "\n");
    sb.enter();
    EXPECT_EQ(UpdateGuestNetDhcp(), 0);
    const std::string ifcfg = sb.read("/etc/sysconfig/network-scripts/ifcfg-gbr");
    EXPECT_NE(ifcfg.find(std::string("IPADDR=") + c.gbr + "\n"), std::string::npos) << ifcfg;
    EXPECT_NE(ifcfg.find(std::string("NETMASK=") + c.mask + "\n"), std::string::npos) << ifcfg;
    EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.info"), "enable=\"no\"\n");
    EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.conf"),
              std::string("interface=gbr\ndhcp-range=set:gbr,") + c.start + "," + c.end + "," + c.mask +
                  ",86400\ndhcp-option=tag:gbr,option:router," + c.gbr + "\ndhcp-option=tag:gbr,option:dns-server," +
                  c.gbr + "\n");
    // Both files there: a second run changes nothing.
    const std::string conf = sb.read("/etc/dhcpd/dhcpd-gbr-gbr.conf");
    EXPECT_EQ(UpdateGuestNetDhcp(), 0);
    EXPECT_EQ(sb.read("/etc/sysconfig/network-scripts/ifcfg-gbr"), ifcfg);
    EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.conf"), conf);
  }
}

// Without PCI wireless support nothing is written, not even the dhcpd folder.
TEST(GuestNetDhcp, NothingWithoutTheWirelessCard) {
  Appliance sb;
  sb.write("/etc.defaults/vexainfo.conf", "support_pci_wifi=\"no\"\n");
  sb.write("/etc/sysconfig/network-scripts/ifcfg-lbr0", "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n");
  sb.enter();
  EXPECT_EQ(UpdateGuestNetDhcp(), 0);
  EXPECT_FALSE(sb.exists("/etc/sysconfig/network-scripts/ifcfg-gbr"));
  EXPECT_FALSE(sb.exists("/etc/dhcpd"));
}

}  // namespace
