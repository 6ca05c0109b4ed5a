// The power schedule: entry packing and task ids, the tasks of the
// "vexaautopower" backend, the power-off crontab lines, the power-on
// timetable in UTC, EuP, and the controller command over /dev/vexabios (its
// recording stand-in) or a real pseudo-terminal as /dev/ttyS1.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <vexasched/vexasched.h>
#include <vlibc/error.h>

#include "tests/scheduler/sched_fixture.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/power_sched.h"

using schedtest::log_texts;
using schedtest::SchedRoot;
namespace power = vexa::sched::power;

namespace {

// One power entry seen several ways: its list, the entry fields {enabled, wday, hour, minute}, the
// packed number stored in /etc/power_sched.conf, and its task id.
struct EntryCase {
  int list;
  VEXA_POWER_SCHED entry;
  long line;
  long id;
};

// Packing puts enabled at bit 24, the weekday mask at 16, hour at 8 and minute at 0. For {1, 0x3E,
// 7, 30}: 16777216 + 4063232 + 1792 + 30 = 20842270.
TEST(PowerEntry, PackingAndIds) {
  const EntryCase cases[] = {
      {VEXA_POWER_LIST_ON, {1, 0x3E, 7, 30}, 20842270, 70620730},
      {VEXA_POWER_LIST_OFF, {0, 127, 23, 0}, 8328960, 81272300},
      {VEXA_POWER_LIST_OFF, {1, 1, 0, 59}, 16842811, 90010059},
      {VEXA_POWER_LIST_ON, {0, 0x40, 12, 5}, 4197381, 60641205},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(power::pack(c.entry), c.line) << c.id;
    VEXA_POWER_SCHED back = power::unpack(c.line);
    EXPECT_EQ(std::memcmp(&back, &c.entry, sizeof back), 0) << c.id;
    // In these cases the id reads in decimal as a leading digit, three digits of weekday mask, two
    // of hour and two of minute, so 70620730 is 7, 062, 07, 30. The leading digit is 6 or 7 for
    // the power-on list and 8 or 9 for power-off, the higher one when enabled.
    EXPECT_EQ(power::task_id(c.list, c.entry), c.id);
    auto d = power::decode_id(c.id);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->list, c.list);
    EXPECT_EQ(std::memcmp(&d->entry, &c.entry, sizeof back), 0) << c.id;
  }
  // Fields are masked to their width when packing.
  EXPECT_EQ(power::pack({3, 0xFF, 0x3F, 0xFF}), (1L << 24) | (0x7FL << 16) | (0x1FL << 8) | 0x3F);
  // Ids below 60000000, above 99999999, negative or zero decode to nothing.
  for (long id : {59999999L, 100000000L, -1L, -70620730L, 0L})
    EXPECT_FALSE(power::decode_id(id).has_value()) << id;
}

// A sandbox with the recording stand-in of /dev/vexabios.
struct PowerRoot : SchedRoot {
  // Without conf no /etc/power_sched.conf exists. /dev/vexabios starts as an empty regular file,
  // and VEXA_BIOS_STANDIN is set before entering so the code under test sees it.
  explicit PowerRoot(const std::string &conf = "", const char *standin = "") {
    if (!conf.empty()) sb.write("/etc/power_sched.conf", conf);
    sb.write("/dev/vexabios", "");
    sb.write("/etc.defaults/vexainfo.conf", "maxlanport=\"2\"\n");
    setenv("VEXA_BIOS_STANDIN", standin, 1);
    enter();
  }
  // The requests written to /dev/vexabios, one line each: a request code, then the payload bytes
  // in hex or "-".
  std::string requests() { return sb.read("/dev/vexabios"); }
};

// Two lowercase hex digits per byte, in memory order; b holds two digits and the terminator.
std::string hex(const void *p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", static_cast<const unsigned char *>(p)[i]);
    out += b;
  }
  return out;
}

// A zero-filled record with only the command set, so the expected bytes, padding included, are
// zero apart from the command.
std::string controller(int cmd) {
  VEXA_POWER_CONTROLLER_CMD c{};
  c.command = cmd;
  return "0xC0884B01 " + hex(&c, sizeof c) + "\n";
}

// The whole schedule structure in hex, so every slot and the count must match.
std::string hw_request(const VEXA_POWER_ON_HW_SCHEDULE &s) {
  return "0xC1344B13 " + hex(&s, sizeof s) + "\n";
}

// The backend's own entry points, called directly to see results that the public calls map to
// other values.
const vexa::sched::Backend &autopower() { return vexa::sched::vexaautopower_backend(); }

TEST(PowerTasks, EntriesReadAsTasks) {
  // The power-on entry is {1, 0x3E, 7, 30} and the power-off one {0, 127, 23, 0}, with ids
  // 70620730 and 81272300.
  PowerRoot root("[Power On schedule]\n20842270\n[Power Off schedule]\n8328960\n");
  auto t = std::make_unique<VEXA_SCHED_TASK>();
  ASSERT_EQ(VEXASchedTaskGetById(70620730, t.get()), 0);
  EXPECT_EQ(t->backend, VEXA_SCHED_BACKEND_AUTOPOWER);
  EXPECT_EQ(t->id, 70620730);
  EXPECT_EQ(t->type, VEXA_SCHED_TYPE_WEEKLY);
  // One character per mask bit, Sunday first, so 0x3E sets Monday to Friday.
  EXPECT_STREQ(t->week, "0111110");
  EXPECT_EQ(t->state, VEXA_SCHED_STATE_ENABLED);
  EXPECT_STREQ(t->appArgs, "poweron");
  EXPECT_STREQ(t->name, "Poweron 0");
  EXPECT_STREQ(t->action, "#schedule:power_on#");
  EXPECT_EQ(t->canRunFromUi, 0);
  EXPECT_EQ(t->runHour, 7u);
  EXPECT_EQ(t->lastWorkHour, 7u);
  EXPECT_EQ(t->runMin, 30u);
  ASSERT_EQ(VEXASchedTaskLoad(81272300, t.get()), 0);
  // All seven days make the task daily, and the entry's cleared enabled flag makes it disabled.
  EXPECT_EQ(t->type, VEXA_SCHED_TYPE_DAILY);
  EXPECT_STREQ(t->week, "1111111");
  EXPECT_EQ(t->state, VEXA_SCHED_STATE_DISABLED);
  // Power-off tasks can be run from the interface; power-on ones cannot.
  EXPECT_EQ(t->canRunFromUi, 1);
  EXPECT_STREQ(t->name, "Poweroff 0");
  // Not power ids, and a power id without an entry, are unknown.
  for (long id : {59999999L, 100000000L, 70620731L}) {
    // For an unknown id the backend returns 0, while the public call turns that into -1 with
    // ERR_NOT_FOUND. 70620731 decodes, but no entry has minute 31.
    EXPECT_EQ(autopower().get_by_id(id, t.get()), 0) << id;
    EXPECT_EQ(VEXASchedTaskGetById(id, t.get()), -1) << id;
    EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  }
  // The list: power-on, then power-off, collected in reverse.
  PVEXA_SCHED_TASK head = nullptr;
  // The count is returned and the head is the power-off task. List names differ from the names a
  // lookup gives.
  ASSERT_EQ(autopower().list(&head, nullptr), 2);
  EXPECT_STREQ(head->name, "PowerOff task 0");
  EXPECT_STREQ(head->next->name, "PowerOn task 0");
  // The nodes are released one by one with free.
  free(head->next);
  free(head);
}

TEST(PowerTasks, SyncWithoutScheduleDisablesPowerOn) {
  // No /etc/power_sched.conf exists, and query=1 is passed through VEXA_BIOS_STANDIN.
  PowerRoot root("", "query=1");
  ASSERT_EQ(autopower().sync(), 0);
  VEXA_POWER_ON_HW_SCHEDULE off{};
  EXPECT_EQ(root.requests(),
            "0xC0044BDA -\n"             // EuP query
            "0xC0034BD8 04fa00\n"        // Super I/O read
            "0xC0034BD9 04fa12\n" +      // EuP on: nothing needs the network card
                hw_request(off) + controller(VEXA_POWER_CMD_AUTO_ON_DISABLE));
  // Sync rewrites the crontab without any power-off line and does not create the schedule file.
  EXPECT_EQ(root.sb.read("/etc/crontab"), "SHELL=/bin/sh\n");
  EXPECT_FALSE(root.sb.exists("/etc/power_sched.conf"));
}

TEST(PowerTasks, SyncNeedsBothSections) {
  // Only the power-on section is present, so sync fails and its last log line names the power-off
  // read.
  PowerRoot root("[Power On schedule]\n20842270\n");
  EXPECT_EQ(autopower().sync(), -1);
  auto log = log_texts(root.sb);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "backend_vexaautopower.cpp:N get auto power off failed. [0x2200 autopower_conf_get.cpp:N]");
}

TEST(PowerTasks, CreateEditDeleteKeepFileCrontabAndHardwareInStep) {
  PowerRoot root("", "query=1");
  PVEXA_SCHED_TASK t = VEXASchedTaskAlloc();
  ASSERT_NE(t, nullptr);
  t->backend = VEXA_SCHED_BACKEND_AUTOPOWER;
  // The defaults fill name and appName; the week and times are set below.
  ASSERT_EQ(VEXASchedTaskGetDefault(t), 0);
  EXPECT_STREQ(t->name, "Power");
  EXPECT_STREQ(t->appName, "#schedule:power_on_off#");

  VEXASchedTaskSetAppArgs(t, "standby");
  // "standby" is refused with -1, and the first log line names it.
  EXPECT_EQ(VEXASchedTaskCreate(t), -1);
  EXPECT_EQ(log_texts(root.sb).front(), "backend_vexaautopower.cpp:N Invalid app args for power [standby]");

  // Power-on Monday to Friday 07:30, twice: one entry.
  VEXASchedTaskSetAppArgs(t, "poweron");
  VEXASchedTaskSetWeek(t, "0111110");
  VEXASchedTaskSetRunHour(t, 7);
  VEXASchedTaskSetRunMin(t, 30);
  // Creating the same task a second time below still leaves a single power-on line in the file.
  ASSERT_EQ(VEXASchedTaskCreate(t), 0);
  EXPECT_EQ(t->id, 70620730);
  ASSERT_EQ(VEXASchedTaskCreate(t), 0);
  // Power-off entries: enabled Sunday 23:00, disabled every day 22:00, enabled Saturday 01:05.
  VEXASchedTaskSetAppArgs(t, "poweroff");
  VEXASchedTaskSetWeek(t, "1000000");
  VEXASchedTaskSetRunHour(t, 23);
  VEXASchedTaskSetRunMin(t, 0);
  ASSERT_EQ(VEXASchedTaskCreate(t), 0);
  VEXASchedTaskSetWeek(t, "1111111");
  VEXASchedTaskSetRunHour(t, 22);
  VEXASchedTaskSetEnabled(t, 0);
  ASSERT_EQ(VEXASchedTaskCreate(t), 0);
  VEXASchedTaskSetWeek(t, "0000001");
  VEXASchedTaskSetRunHour(t, 1);
  VEXASchedTaskSetRunMin(t, 5);
  VEXASchedTaskSetEnabled(t, 1);
  ASSERT_EQ(VEXASchedTaskCreate(t), 0);
  // Enabled Sunday 23:00 packs to 16848640, disabled every day 22:00 to 8328704 (no bit 24), and
  // enabled Saturday 01:05 to 20971781.
  EXPECT_EQ(root.sb.read("/etc/power_sched.conf"),
            "[Power On schedule]\n20842270\n[Power Off schedule]\n16848640\n8328704\n20971781\n");
  // Only enabled power-off entries get a crontab line; power-on entries and the disabled 22:00
  // entry get none.
  EXPECT_EQ(root.sb.read("/etc/crontab"),
            "SHELL=/bin/sh\n"
            "0\t23\t*\t*\t0\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n"
            "5\t1\t*\t*\t6\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n");

  // Edit the power-on entry from 07:30 to 08:00: the old id is gone.
  ASSERT_EQ(VEXASchedTaskLoad(70620730, t), 0);
  VEXASchedTaskSetRunHour(t, 8);
  VEXASchedTaskSetRunMin(t, 0);
  // Save replaces the entry, so the new time gives the id 70620800 and the old id no longer
  // resolves.
  ASSERT_EQ(VEXASchedTaskSave(t), 0);
  EXPECT_EQ(t->id, 70620730);  // the task keeps the id it was edited under
  EXPECT_EQ(VEXASchedTaskGetById(70620730, t), -1);
  ASSERT_EQ(VEXASchedTaskGetById(70620800, t), 0);
  EXPECT_EQ(t->runHour, 8u);

  // Delete the Sunday power-off entry.
  EXPECT_EQ(autopower().del(90012300), 1);
  EXPECT_EQ(autopower().del(90012300), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"),
            "SHELL=/bin/sh\n5\t1\t*\t*\t6\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n");
  VEXASchedTaskFree(t);
}

// Values no power entry can hold: saving a power task refuses them (a new
// task and a stored one) before anything is written, so the schedule and
// its power-off crontab lines stay as they are.
TEST(PowerTasks, SaveRefusesOutOfRangeValues) {
  // A label for the trace and a setter that puts one bad value on the task.
  struct Case {
    const char *name;
    void (*set)(PVEXA_SCHED_TASK t);
  };
  // 2^63, 2^40 and 256 have only zero bits in the entry's field widths, so refusing them shows the
  // check looks at the whole value, not the masked one.
  const Case cases[] = {
      {"hour 24", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunHour(t, 24); }},
      {"minute 60", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunMin(t, 60); }},
      {"hour 2^63 (0 in the entry's bits)",
       [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunHour(t, 1ul << (sizeof(long) * 8 - 1)); }},
      {"minute 2^40", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunMin(t, 1ul << (sizeof(long) * 8 - 24)); }},
      {"hour 256 (0 in a byte)", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunHour(t, 256); }},
      {"week without a day", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetWeek(t, "0000000"); }},
      {"short week", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetWeek(t, "01"); }},
      {"week of other characters", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetWeek(t, "01x0000"); }},
  };
  const std::string conf = "[Power On schedule]\n20842270\n[Power Off schedule]\n16848640\n";
  PowerRoot root(conf, "query=1");
  // Sync first, so the crontab matches the schedule before any refused save; 16848640 is the
  // enabled Sunday 23:00 power-off entry.
  ASSERT_EQ(autopower().sync(), 0);
  const std::string crontab = root.sb.read("/etc/crontab");
  ASSERT_EQ(crontab, "SHELL=/bin/sh\n0\t23\t*\t*\t0\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Id 0 is a new task built from defaults; 70620730 and 90012300 are the two stored entries.
    for (long id : {0L, 70620730L, 90012300L}) {
      SCOPED_TRACE(id);
      auto t = std::make_unique<VEXA_SCHED_TASK>();
      if (id == 0) {
        t->backend = VEXA_SCHED_BACKEND_AUTOPOWER;
        ASSERT_EQ(VEXASchedTaskGetDefault(t.get()), 0);
        VEXASchedTaskSetAppArgs(t.get(), "poweroff");
        VEXASchedTaskSetWeek(t.get(), "1111111");
      } else {
        ASSERT_EQ(VEXASchedTaskLoad(id, t.get()), 0);
      }
      c.set(t.get());
      // Clearing the error first makes the ERR_BAD_PARAMETER below come from this save alone.
      VLIBCErrSetEx(0, "", 0);
      EXPECT_EQ(VEXASchedTaskSave(t.get()), -1);
      EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
      EXPECT_EQ(root.sb.read("/etc/power_sched.conf"), conf);
      EXPECT_EQ(root.sb.read("/etc/crontab"), crontab);
    }
  }
  // The entries themselves, written directly.
  for (VEXA_POWER_SCHED e : {VEXA_POWER_SCHED{1, 1, 24, 0}, VEXA_POWER_SCHED{1, 1, 0, 60},
                             VEXA_POWER_SCHED{1, 0x80, 0, 0}}) {
    // Hour 24, minute 60 and mask 0x80 (one bit past the seven days) are refused by the schedule
    // writer itself.
    SCOPED_TRACE(power::pack(e));
    VLIBCErrSetEx(0, "", 0);
    EXPECT_EQ(VEXAAutoPowerConfSet(VEXA_POWER_LIST_OFF, 1, &e), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    EXPECT_EQ(root.sb.read("/etc/power_sched.conf"), conf);
  }
}

TEST(PowerTasks, AHundredAndFirstEntryIsRefused) {
  // 100 enabled power-on entries on Sunday, each at a different time from 00:00 to 01:39.
  std::string conf = "[Power On schedule]\n";
  for (int i = 0; i < 100; ++i)
    conf += std::to_string(power::pack({1, 1, static_cast<unsigned char>(i / 60), static_cast<unsigned char>(i % 60)})) + "\n";
  conf += "[Power Off schedule]\n";
  PowerRoot root(conf);
  VEXA_SCHED_TASK t{};
  // State 1 is enabled; with Saturday and 20:00 the task matches no stored entry.
  t.state = 1;
  std::strcpy(t.week, "0000001");
  t.runHour = 20;
  // 60010000 decodes to a disabled Sunday 00:00 power-on entry that is not in the list. The task
  // would be a 101st entry, so it is refused and the file is unchanged.
  EXPECT_EQ(VEXAAutoPowerScheduleModify(60010000, &t), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(root.sb.read("/etc/power_sched.conf"), conf);
  auto log = log_texts(root.sb);
  EXPECT_EQ(log.back(),
            "autopower_schedule_modify.cpp:N VEXAAutoPowerConfSet failed. num:[101] "
            "[0x0D00 autopower_conf_set.cpp:N]");
  // Replacing an entry of the full list still works.
  t.runHour = 0;
  t.runMin = 0;
  // 70010000 is the stored Sunday 00:00 entry. Changing it to Saturday 00:00 keeps the count at
  // 100, and the call returns 1.
  EXPECT_EQ(VEXAAutoPowerScheduleModify(70010000, &t), 1);
}

TEST(PowerConf, FailedWriteIsReportedAndLinksAreNotFollowed) {
  SchedRoot root;
  root.sb.write("/etc/precious", "keep\n");
  // A link at /tmp/power_sched.conf.tmp points at /etc/precious; writing the schedule must not
  // write through it.
  root.sb.symlink("/etc/precious", "/tmp/power_sched.conf.tmp");
  root.enter();
  VEXA_POWER_SCHED e{1, 2, 3, 4};
  EXPECT_EQ(VEXAAutoPowerConfSet(VEXA_POWER_LIST_OFF, 1, &e), 1);
  // Both section headers are written even though the power-on list is empty; {1, 2, 3, 4} packs to
  // 16909060.
  EXPECT_EQ(root.sb.read("/etc/power_sched.conf"), "[Power On schedule]\n[Power Off schedule]\n16909060\n");
  EXPECT_EQ(root.sb.read("/etc/precious"), "keep\n");
  unlink("/tmp/power_sched.conf.tmp");
  // A dangling link must not make its target appear either.
  ASSERT_EQ(symlink("/etc/created", "/tmp/power_sched.conf.tmp"), 0);
  EXPECT_EQ(VEXAAutoPowerConfSet(VEXA_POWER_LIST_ON, 1, &e), 2);
  EXPECT_FALSE(root.sb.exists("/etc/created"));
  VEXA_POWER_SCHED back[2];
  // With room for two entries, one power-on entry is read back.
  EXPECT_EQ(VEXAAutoPowerConfGet(VEXA_POWER_LIST_ON, 2, back), 1);
  EXPECT_EQ(back[0].minute, 4);
  // A schedule that cannot be put in place is a failure, the old one stays.
  ASSERT_EQ(chmod("/etc", 0555), 0);
  ASSERT_EQ(mount("tmpfs", "/etc", "tmpfs", MS_RDONLY, nullptr), 0);
  EXPECT_EQ(VEXAAutoPowerConfSet(VEXA_POWER_LIST_ON, 0, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
}

// A local weekday mask, hour and minute, and the UTC values they must become.
struct UtcCase {
  const char *tz;
  unsigned char wday, hour, minute;
  unsigned char utc_wday, utc_hour, utc_minute;
};

TEST(PowerOnHardware, LocalTimesMoveToUtc) {
  // Shanghai is UTC+8, so Monday 03:00 becomes Sunday 19:00 and bit 0x02 moves to 0x01; from
  // Sunday the bit wraps to Saturday, 0x40. Kolkata's 5:30 moves every set day back once (0x41 to
  // 0x60), and Chicago's UTC-5 moves Saturday forward into Sunday.
  const UtcCase cases[] = {
      {"Asia/Shanghai", 0x02, 3, 0, 0x01, 19, 0},     // Monday 03:00 -> Sunday 19:00
      {"Asia/Shanghai", 0x01, 7, 59, 0x40, 23, 59},   // Sunday 07:59 -> Saturday 23:59
      {"Asia/Shanghai", 0x40, 8, 0, 0x40, 0, 0},      // Saturday 08:00 stays
      {"Asia/Kolkata", 0x01, 0, 15, 0x40, 18, 45},    // Sunday 00:15 -> Saturday 18:45
      {"Asia/Kolkata", 0x41, 5, 29, 0x60, 23, 59},    // Sunday+Saturday 05:29 -> Saturday+Friday 23:59
      {"Asia/Kolkata", 0x02, 5, 30, 0x02, 0, 0},
      {"America/Chicago", 0x40, 20, 0, 0x01, 1, 0},   // summer (UTC-5): Saturday 20:00 -> Sunday 01:00
      {"UTC", 0x7F, 12, 34, 0x7F, 12, 34},
  };
  for (const auto &c : cases) {
    setenv("TZ", c.tz, 1);
    VEXA_POWER_ON_HW_SCHEDULE s{};
    s.count = 1;
    s.enabled = 1;
    s.slots[0] = {c.minute, c.hour, c.wday};
    // The time passed in picks the offset, so Chicago's summer offset applies whatever the current
    // date is.
    power::to_utc(s, 1783000000LL);  // 2026-07-02, summer in the north
    EXPECT_EQ(s.slots[0].wday, c.utc_wday) << c.tz << " " << int(c.hour);
    EXPECT_EQ(s.slots[0].hour, c.utc_hour) << c.tz << " " << int(c.hour);
    EXPECT_EQ(s.slots[0].minute, c.utc_minute) << c.tz << " " << int(c.hour);
  }
}

TEST(PowerOnHardware, ProgramsEnabledEntriesInUtcAndTurnsEupOff) {
  setenv("TZ", "Asia/Shanghai", 1);
  // The second entry is disabled, so only the enabled Monday 03:00 entry is programmed.
  PowerRoot root("[Power On schedule]\n" + std::to_string(power::pack({1, 0x02, 3, 0})) + "\n" +
                     std::to_string(power::pack({0, 0x04, 4, 0})) + "\n[Power Off schedule]\n",
                 "query=1,superio=0x33");
  ASSERT_EQ(VEXAAutoPowerOnSet(), 0);
  VEXA_POWER_ON_HW_SCHEDULE s{};
  s.count = 1;
  s.enabled = 1;
  // One slot, moved to Sunday 19:00 UTC as in the table above; slot fields are minute, hour,
  // weekday.
  s.slots[0] = {0, 19, 0x01};
  EXPECT_EQ(root.requests(), "0xC0044BDA -\n0xC0034BD8 04fa00\n0xC0034BD9 04fa21\n" +
                                 hw_request(s) + controller(VEXA_POWER_CMD_AUTO_ON_ENABLE));
}

TEST(Eup, FollowsWakeOnLanAndTheQuery) {
  PowerRoot root("", "query=0,superio=0x01");
  // Wake-on-LAN support is declared; eth0 has option "d" and eth1 has "g".
  root.sb.write("/etc.defaults/vexainfo.conf", "maxlanport=\"2\"\nsupport_wol=\"yes\"\n");
  root.sb.write("/etc/vexainfo.conf", "eth0_wol_options=\"d\"\neth1_wol_options=\"g\"\n");
  // "d" reads as off, "g" as on, and an interface with no option as off.
  EXPECT_EQ(VEXANetWolIsEnabled("eth0"), 0);
  EXPECT_EQ(VEXANetWolIsEnabled("eth1"), 1);
  EXPECT_EQ(VEXANetWolIsEnabled("eth2"), 0);
  // Without the /proc file, the count comes from maxlanport.
  EXPECT_EQ(VEXAInternalNetifNum(), 2);
  ASSERT_EQ(VEXAEupStatusModify(), 0);  // Wake-on-LAN on eth1: EuP off
  EXPECT_EQ(root.requests(), "0xC0044BDA -\n0xC0034BD8 04fa00\n0xC0034BD9 04fa01\n");
  root.sb.write("/etc/vexainfo.conf", "eth1_wol_options=\"d\"\n");
  // The request log is emptied before each call, so each expectation covers one call.
  root.sb.write("/dev/vexabios", "");
  ASSERT_EQ(VEXAEupStatusModify(), 0);  // query 0, no Wake-on-LAN: EuP on
  EXPECT_EQ(root.requests(), "0xC0044BDA -\n0xC0034BD8 04fa00\n0xC0034BD9 04fa13\n");
  setenv("VEXA_BIOS_STANDIN", "query=2", 1);
  root.sb.write("/dev/vexabios", "");
  ASSERT_EQ(VEXAEupStatusModify(), 0);  // query 2: nothing changes
  EXPECT_EQ(root.requests(), "0xC0044BDA -\n");
  // Once the /proc file exists, its number wins over maxlanport.
  root.sb.write("/proc/sys/kernel/vexa_internal_netif_num", "4\n");
  EXPECT_EQ(VEXAInternalNetifNum(), 4);
  // The Super I/O write request is made to fail, and the failure is logged.
  setenv("VEXA_BIOS_STANDIN", "fail=0xC0034BD9", 1);
  EXPECT_EQ(VEXASuperioEupControl(1), -1);
  EXPECT_EQ(log_texts(root.sb).back(), "superio_eup_control.cpp:N superio write faild.");
}

// A real pseudo-terminal stands in for the serial line /dev/ttyS1.
TEST(PowerController, SerialLineGetsOneByteAt9600_8N1) {
  SchedRoot root;
  // supportuart2 sends controller commands to the serial line instead of /dev/vexabios.
  root.sb.write("/etc.defaults/vexainfo.conf", "supportuart2=\"yes\"\n");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);  // keeps the settings between opens
  ASSERT_GE(keep, 0);
  root.sb.write("/dev/ttyS1", "");
  // The terminal is bind-mounted over the sandbox's /dev/ttyS1 before entering, so the code opens
  // it by that path.
  ASSERT_EQ(mount(slave.c_str(), root.sb.host_path("/dev/ttyS1").c_str(), nullptr, MS_BIND, nullptr), 0);
  root.enter();
  ASSERT_EQ(VEXAPowerControllerCommand(VEXA_POWER_CMD_AUTO_ON_ENABLE), 0);
  ASSERT_EQ(VEXAPowerControllerCommand(VEXA_POWER_CMD_AUTO_ON_DISABLE), 0);
  // The two commands' bytes may reach the terminal's other end one at a time.
  char got[4] = {};
  for (size_t n = 0; n < 2;) {
    // At most three bytes are read in all, so got keeps its terminator.
    const ssize_t r = read(master, got + n, sizeof got - 1 - n);
    ASSERT_GT(r, 0);
    n += static_cast<size_t>(r);
  }
  // Enable writes "s" and disable writes "r", one byte each.
  EXPECT_STREQ(got, "sr");
  struct termios tio {};
  // The line settings left by the commands are read through the kept descriptor.
  ASSERT_EQ(tcgetattr(keep, &tio), 0);
  EXPECT_EQ(cfgetispeed(&tio), B9600);
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  // Eight data bits, one stop bit, no parity and no hardware flow control; the receiver is on and
  // the modem lines are ignored.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  // All local flags are cleared: no echo and no line editing.
  EXPECT_EQ(tio.c_lflag, 0u);
  EXPECT_TRUE(log_texts(root.sb).empty());
  close(keep);
  close(master);
}

TEST(PowerController, MissingSerialLineIsLogged) {
  SchedRoot root;
  root.sb.write("/etc.defaults/vexainfo.conf", "supportuart2=\"yes\"\n");
  root.enter();
  // With no /dev/ttyS1 the open fails, the errno and its text are logged, and the call returns -1.
  EXPECT_EQ(VEXAPowerControllerCommand(VEXA_POWER_CMD_AUTO_ON_ENABLE), -1);
  EXPECT_EQ(log_texts(root.sb),
            std::vector<std::string>{"open uart2 error, error=(2)No such file or directory"});
}

TEST(PowerController, DriverGetsTheCommandRecord) {
  PowerRoot root;
  // Without supportuart2, the command goes to /dev/vexabios as a controller record whose command
  // field must be 0x5700.
  EXPECT_EQ(VEXAPowerControllerCommand(VEXA_POWER_CMD_AUTO_ON_ENABLE), 0);
  EXPECT_EQ(root.requests(), controller(0x5700));
  // With the device gone, the command fails.
  unlink("/dev/vexabios");
  EXPECT_EQ(VEXAPowerControllerCommand(VEXA_POWER_CMD_AUTO_ON_ENABLE), -1);
}

}  // namespace
