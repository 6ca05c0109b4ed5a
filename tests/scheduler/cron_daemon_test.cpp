// Debian's cron daemon reads the crontab lines the scheduler writes and
// takes its hang-up signal through /var/run/crond.pid.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <vexasched/vexasched.h>

#include "tests/scheduler/sched_fixture.h"
#include "scheduler/internal/backend.h"

using schedtest::SchedRoot;

namespace {

// cron in the foreground, logging everything to the sandbox's syslog.
class CronDaemon {
 public:
  CronDaemon() {
    // What cron needs besides the crontab: the user "root" and its folders.
    if (FILE *f = std::fopen("/etc/passwd", "w")) {
      std::fputs("root:x:0:0:root:/root:/bin/sh\n", f);
      std::fclose(f);
    }
    if (FILE *f = std::fopen("/etc/group", "w")) {
      std::fputs("root:x:0:\n", f);
      std::fclose(f);
    }
    ::mkdir("/etc/cron.d", 0755);
    ::mkdir("/var/spool", 0755);
    ::mkdir("/var/spool/cron", 0755);
    ::mkdir("/var/spool/cron/crontabs", 01730);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cron", "cron", "-f", "-L", "15", static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~CronDaemon() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool alive() { return waitpid(pid_, nullptr, WNOHANG) == 0 && kill(pid_, 0) == 0; }

 private:
  pid_t pid_;
};

// Waits (up to a minute, for a busy machine) until pred holds.
template <typename Pred> bool eventually(Pred pred) {
  for (int i = 0; i < 600; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string cron_log(vtest::Sandbox &sb) {
  std::string out;
  for (auto &l : sb.syslog())
    if (l.tag == "cron" || l.tag == "CRON") out += l.text + "\n";
  return out;
}

void write_scheduler_lines() {
  // A system job with an hour range and weekdays, a task with repeated
  // hours, a weekly task, a monthly task and a power-off entry.
  VEXASCHEDULE s{};
  s.wday = 0x2A;
  s.hourStart = 6;
  s.hourEnd = 18;
  s.hourInterval = 3;
  s.minute = 0;
  std::strcpy(s.command, "/usr/bin/true");
  ASSERT_EQ(VEXAScheduleSetNoHup(&s, 0), 0);
  PVEXA_SCHED_TASK t = VEXASchedTaskAlloc();
  ASSERT_NE(t, nullptr);
  VEXASchedTaskSetRunHour(t, 8);
  VEXASchedTaskSetRepeatHour(t, 4);
  VEXASchedTaskSetLastWorkHour(t, 20);
  ASSERT_EQ(VEXASchedTaskSave(t), 0);
  VEXASchedTaskSetId(t, -1);
  VEXASchedTaskSetWeekly(t);
  VEXASchedTaskSetWeek(t, "1000001");
  ASSERT_EQ(VEXASchedTaskSave(t), 0);
  VEXASchedTaskSetId(t, -1);
  VEXASchedTaskSetMonthly(t);
  VEXASchedTaskSetStartDay(t, 31);
  ASSERT_EQ(VEXASchedTaskSave(t), 0);
  VEXASchedTaskFree(t);
  VEXA_POWER_SCHED off{1, 0x41, 23, 5};
  ASSERT_EQ(VEXAAutoPowerConfSet(VEXA_POWER_LIST_OFF, 1, &off), 1);
}

TEST(CronDaemon, AcceptsTheLinesAndTakesTheHangUp) {
  SchedRoot root("SHELL=/bin/sh\nPATH=/usr/sbin:/usr/bin:/sbin:/bin\n");
  root.sb.write("/dev/vexabios", "");
  root.enter();
  write_scheduler_lines();
  ASSERT_EQ(vexa::sched::vexaautopower_backend().sync(), 0);
  std::string crontab = root.sb.read("/etc/crontab");
  EXPECT_EQ(crontab,
            "SHELL=/bin/sh\nPATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
            "0\t6-18/3\t*\t*\t1,3,5\troot\t/usr/bin/true\n"
            "0\t8,12,16,20\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "0\t8,12,16,20\t*\t*\t0,6\troot\t/tmp/vexaschedtask --run id=2\n"
            "0\t8,12,16,20\t31\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n"
            "5\t23\t*\t*\t0,6\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n");

  CronDaemon cron;
  ASSERT_TRUE(eventually([&] { return root.sb.exists("/var/run/crond.pid"); }));
  ASSERT_TRUE(eventually([&] {
    return std::stoi(root.sb.read("/var/run/crond.pid")) == cron.pid();
  }));
  // cron reads the system crontab when it starts; it logs nothing against it.
  ASSERT_TRUE(eventually([&] { return cron_log(root.sb).find("Running @reboot") != std::string::npos; }))
      << cron_log(root.sb);
  EXPECT_EQ(cron_log(root.sb).find("rror"), std::string::npos) << cron_log(root.sb);

  // A change with the hang-up: cron catches SIGHUP (a signal it did not
  // handle would end it) and keeps running.
  std::ifstream status("/proc/" + std::to_string(cron.pid()) + "/status");
  std::string line, sigcgt;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) sigcgt = line.substr(7);
  EXPECT_NE(std::stoull(sigcgt, nullptr, 16) & (1ULL << (SIGHUP - 1)), 0u) << sigcgt;
  root.sb.clear_syslog();
  ASSERT_EQ(VEXAScheduleRemove("/usr/bin/true"), 0);
  ASSERT_EQ(VEXASchedSyncCrontab(), 0);
  EXPECT_TRUE(cron.alive());
  for (auto &l : root.sb.syslog()) EXPECT_EQ(l.text.find("Failed to hup"), std::string::npos) << l.text;
}

TEST(CronDaemon, ReportsALineItCannotRead) {
  // The control for the test above: cron does complain about a bad line.
  SchedRoot root("SHELL=/bin/sh\n0\t123\t*\t*\t*\troot\t/usr/bin/true\n");
  root.enter();
  CronDaemon cron;
  ASSERT_TRUE(eventually([&] {
    return cron_log(root.sb).find("Error: bad hour; while reading /etc/crontab") != std::string::npos;
  })) << cron_log(root.sb);
}

}  // namespace
