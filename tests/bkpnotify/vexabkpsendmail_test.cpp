// vexabkpsendmail against the appliance stand-ins, run in a sandboxed root
// laid out as installed: bin/vexabkpsendmail beside lib/libvlibc.so.1.
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

#include "appliance/backup_conf.h"
#include "appliance/hostname.h"
#include "appliance/sysnotify.h"
#include "sandbox/logged.h"
#include "sandbox/sandbox.h"

namespace {

// The tool's path inside the sandbox. Its libraries are copied under /opt/vexa/lib beside it.
constexpr const char *kTool = "/opt/vexa/bin/vexabkpsendmail";

// Each Tool builds a fresh sandbox holding the tool, its two shared libraries, host name "vexanas"
// and a task store of tab-separated lines: name, status, bucket, time.
struct Tool {
  vtest::Sandbox sb;
  Tool() {
    const std::string b = vtest::build_dir();
    sb.copy_in(b + "/bkpnotify/vexabkpsendmail", kTool);
    sb.copy_in(b + "/corelib/libvlibc.so.1", "/opt/vexa/lib/libvlibc.so.1");
    sb.copy_in(b + "/appliance/libvexaappliance.so", "/opt/vexa/lib/libvexaappliance.so");
    sb.write(VEXA_HOSTNAME_FILE, "vexanas\n");
    // Statuses 0 and 4 have their own events. Statuses 1, 2, 3, 5 and -1 all cover the error
    // event.
    sb.write(VEXA_NETBKPS3_TASKS,
             "ok task\t0\tbucket-a\t2026/12/15 03:00\n"
             "cancelled\t4\tbucket-b\t2026/12/15 03:10\n"
             "s1\t1\tb1\tt1\n"
             "s2\t2\tb2\tt2\n"
             "s3\t3\tb3\tt3\n"
             "s5\t5\tb5\tt5\n"
             "minus\t-1\tb6\tt6\n");
  }
  // Puts the tool path in front as argv[0].
  vtest::RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), kTool);
    return sb.run(args);
  }
  // Splits the spool into lines, dropping any trailing piece without a newline. A missing spool
  // gives an empty list.
  std::vector<std::string> spool() {
    std::vector<std::string> lines;
    if (!sb.exists(VEXA_NOTIFY_SPOOL)) return lines;
    std::string all = sb.read(VEXA_NOTIFY_SPOOL);
    for (size_t pos = 0, nl; (nl = all.find('\n', pos)) != std::string::npos; pos = nl + 1) {
      lines.push_back(all.substr(pos, nl - pos));
    }
    return lines;
  }
  // Fails the test for any syslog line that is not LOG_ERR, and returns the texts for exact
  // comparison.
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (const auto &l : sb.syslog()) {
      EXPECT_EQ(l.priority, LOG_ERR) << l.text;
      out.push_back(vtest::log_text(l));
    }
    return out;
  }
};

// Each case is run with an extra argument that does not change the spooled line, and each run must
// spool exactly one notification.
TEST(BkpSendMail, StatusSelectsTheEvent) {
  struct Case {
    const char *task;
    const char *notification;
  } cases[] = {
      {"ok task", "NetBkpS3OK\tBackup task ok task on vexanas to bucket bucket-a succeeded at "
                  "2026/12/15 03:00."},
      {"cancelled", "NetBkpS3Cancel\tBackup task cancelled on vexanas to bucket bucket-b was "
                    "cancelled at 2026/12/15 03:10."},
      {"s1", "NetBkpS3Error\tBackup task s1 on vexanas to bucket b1 failed at t1."},
      {"s2", "NetBkpS3Error\tBackup task s2 on vexanas to bucket b2 failed at t2."},
      {"s3", "NetBkpS3Error\tBackup task s3 on vexanas to bucket b3 failed at t3."},
      {"s5", "NetBkpS3Error\tBackup task s5 on vexanas to bucket b5 failed at t5."},
      {"minus", "NetBkpS3Error\tBackup task minus on vexanas to bucket b6 failed at t6."},
  };
  Tool tool;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.task);
    (void)tool.sb.run({"/bin/rm", "-f", VEXA_NOTIFY_SPOOL});
    auto r = tool.run({c.task, "ignored extra argument"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tool.spool(), std::vector<std::string>{c.notification});
  }
  // None of the seven runs may log anything.
  EXPECT_EQ(tool.log(), std::vector<std::string>{});
}

// Events listed in the mail filter are dropped but still exit 0, while an unlisted event passes.
TEST(BkpSendMail, FilteredEventIsNotSent) {
  Tool tool;
  tool.sb.write(VEXA_MAIL_FILTER, "NetBkpS3OK\nNetBkpS3Cancel\n");
  EXPECT_EQ(tool.run({"ok task"}).status, 0);
  EXPECT_EQ(tool.run({"cancelled"}).status, 0);
  EXPECT_TRUE(tool.spool().empty());
  EXPECT_EQ(tool.run({"s1"}).status, 0);
  ASSERT_EQ(tool.spool().size(), 1u);
  // rfind from position 0 checks that the line starts with the error event name.
  EXPECT_EQ(tool.spool()[0].rfind("NetBkpS3Error\t", 0), 0u);
  EXPECT_EQ(tool.log(), std::vector<std::string>{});
}

// An unknown task exits with status 255, spools nothing and logs one line naming the task and the
// backup type.
TEST(BkpSendMail, UnknownTaskFails) {
  Tool tool;
  auto r = tool.run({"no such task"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(tool.spool().empty());
  EXPECT_EQ(tool.log(), std::vector<std::string>{
                            "VEXABackupConfGetOne() failed!!, szBkpset=[no such task], "
                            "bkptype=[BACKUP_TYPE_NETBKPS3]"});
}

// With the host-name file gone, the host-name lookup fails before anything is spooled.
TEST(BkpSendMail, MissingHostNameFails) {
  Tool tool;
  (void)tool.sb.run({"/bin/rm", "-f", VEXA_HOSTNAME_FILE});
  auto r = tool.run({"ok task"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(tool.spool().empty());
  // The library's error state: ERR_FILE_OPEN.
  EXPECT_EQ(tool.log(), std::vector<std::string>{"VEXALnxGetHostname failed.(900)"});
}

// With no argument the tool exits 0 and prints nothing, even with the task store removed.
TEST(BkpSendMail, NoArgumentDoesNothing) {
  Tool tool;
  // Not even the task store is looked at.
  (void)tool.sb.run({"/bin/rm", "-f", VEXA_NETBKPS3_TASKS});
  auto r = tool.run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(tool.spool().empty());
  EXPECT_EQ(tool.log(), std::vector<std::string>{});
}

}  // namespace
