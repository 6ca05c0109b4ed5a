// The configuration upgrade entry on the real tables, in a sandboxed root.
#include <gtest/gtest.h>

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vlibc/keyvalue.h>

#include "confupgrade/config_upgrade.h"
#include "confupgrade/credentials.h"
#include "sandbox/logged.h"
#include "sandbox/sandbox.h"
#include "tests/confupgrade/keep_kernel_clock.h"

namespace {

constexpr const char *kVersion = "/etc/VERSION.previous";
constexpr const char *kInfo = "hostname=\"nas\"\neventpass=\"abc\"\n";
constexpr const char *kSmb = "root:0:X:H:\nadmin:1024:X:H:\n";
constexpr const char *kShadow = "root:$6$s$h:19000:0:99999:7:::\nbin:*:1:::\n";
constexpr const char *kSms = "[vexasms]\n\tpasswd=\"KpxWabTaMnlRdxcA\"\n";
constexpr const char *kSmsAfter = "[vexasms]\npasswd=\"KpxWabTaMnlRdxc=\"\n";

// Texts of the captured error lines after their "unit:line " prefix (the
// library's debug lines and the time zone's warning are left out).
std::vector<std::string> texts(vtest::Sandbox &sb) {
  std::vector<std::string> out;
  for (const auto &l : sb.syslog()) {
    if (l.priority != LOG_ERR) continue;
    out.push_back(vtest::log_text(l));
  }
  return out;
}

// The line logged just before each "failed to update config for version"
// line: the failing row's own message.
std::vector<std::string> failed_rows(const std::vector<std::string> &log) {
  std::vector<std::string> out;
  for (size_t i = 1; i < log.size(); ++i) {
    if (log[i].rfind("failed to update config for version: ", 0) == 0) out.push_back(log[i - 1]);
  }
  return out;
}

// The value of a key of /etc/vexainfo.conf, or "(absent)".
std::string info(const char *key) {
  char value[256] = {};
  return VLIBCFileGetKeyValue(UPDT_INFO_CONF, key, value, sizeof value, 0) > 0 ? value : "(absent)";
}

void write_files(vtest::Sandbox &sb) {
  sb.write(UPDT_INFO_CONF, kInfo);
  sb.write(UPDT_SMB_PASSWD, kSmb, 0600);
  sb.write(UPDT_SHADOW, kShadow, 0640);
  sb.write(UPDT_SMS_CONF, kSms);
}

void expect_untouched(vtest::Sandbox &sb) {
  EXPECT_EQ(sb.read(UPDT_INFO_CONF), kInfo);
  EXPECT_EQ(sb.read(UPDT_SMB_PASSWD), kSmb);
  EXPECT_EQ(sb.read(UPDT_SHADOW), kShadow);
  EXPECT_EQ(sb.read(UPDT_SMS_CONF), kSms);
}

TEST(ConfigUpgrade, BadArgumentsRunNothing) {
  struct Case {
    const char *file;
    const char *event;
    const char *version;  // content of kVersion; nullptr: no such file
    const char *message;
  } cases[] = {
      {nullptr, "all", "buildnumber=\"2000\"\n", "bad parameters"},
      {"", "all", "buildnumber=\"2000\"\n", "bad parameters"},
      {kVersion, nullptr, "buildnumber=\"2000\"\n", "bad parameters"},
      {kVersion, "Before_service_start", "buildnumber=\"2000\"\n",
       "bad parameters: Before_service_start"},
      {kVersion, "ALL", "buildnumber=\"2000\"\n", "bad parameters: ALL"},
      {kVersion, "before_service_start ", "buildnumber=\"2000\"\n",
       "bad parameters: before_service_start "},
      {kVersion, "", "buildnumber=\"2000\"\n", "bad parameters: "},
      {kVersion, "all", nullptr, "failed to get buildnumber from /etc/VERSION.previous"},
      {kVersion, "all", "majorversion=\"3\"\n", "failed to get buildnumber from /etc/VERSION.previous"},
      {kVersion, "all", "buildnumber=\n", "failed to get buildnumber from /etc/VERSION.previous"},
      {kVersion, "all", "buildnumber=\"0\"\n", "bad original version number: 0, event: all"},
      {kVersion, "all", "buildnumber=\"\"\n", "bad original version number: , event: all"},
      {kVersion, "before_service_start", "buildnumber=\"abc\"\n",
       "bad original version number: abc, event: before_service_start"},
  };
  vtest::Sandbox sb;
  write_files(sb);
  sb.enter();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "(null)") + " " + (c.event ? c.event : "(null)") +
                 " " + (c.version ? c.version : "(no file)"));
    (void)unlink(kVersion);
    if (c.version) sb.write(kVersion, c.version);
    sb.clear_syslog();
    EXPECT_EQ(UPDTConfigUpgrade(c.file, c.event, 1), -1);
    EXPECT_EQ(texts(sb), std::vector<std::string>{c.message});
    expect_untouched(sb);
  }
}

TEST(ConfigUpgrade, RunsTheCredentialsRowsDueForTheBuild) {
  vtest::Sandbox sb;
  write_files(sb);
  sb.write(kVersion, "buildnumber=\"2000\"\n");
  sb.enter();
  vtest::keep_kernel_clock();
  // Every row runs; on this bare appliance some of them fail (no smb.conf,
  // no time zone), which the result reports.
  EXPECT_EQ(UPDTConfigUpgrade(kVersion, "before_service_start", 1), -1);
  const auto log = texts(sb);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Original version number before upgrade: 2000, event: before_service_start");
  // Rows 8, 9, 11, 12 and 30 ran: the files show it.
  EXPECT_EQ(info("eventpass"), "(absent)");
  EXPECT_EQ(info("eventpasscrypted"), "+FtW");
  EXPECT_EQ(info("hostname"), "nas");
  EXPECT_EQ(sb.read(UPDT_SMB_PASSWD), "admin:1024:X:H:\n");
  EXPECT_EQ(sb.read(UPDT_SHADOW), "root:*:19000:0:99999:7:::\nbin:*:1:::\n");
  EXPECT_EQ(sb.read(UPDT_SMS_CONF), kSmsAfter);
}

TEST(ConfigUpgrade, TrailingTextAfterTheBuildNumberIsIgnored) {
  // "2205a" counts as 2205: the rows of build 2205 run, those up to 2198 do not.
  vtest::Sandbox sb;
  write_files(sb);
  sb.write(UPDT_INFO_CONF, "eventpasscrypted=\"+FtWAA==\"\n");
  sb.write(kVersion, "buildnumber=\"2205a\"\n");
  sb.enter();
  vtest::keep_kernel_clock();
  // The time zone row fails on this bare appliance (none is set), and only it.
  EXPECT_EQ(UPDTConfigUpgrade(kVersion, "all", 0), -1);
  const auto log = texts(sb);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Original version number before upgrade: 2205a, event: all");
  EXPECT_EQ(failed_rows(log), std::vector<std::string>{"get timezone failed"});
  EXPECT_NE(std::find(log.begin(), log.end(), "update config for version: 2205"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "update config for version: 2198"), log.end());
  EXPECT_EQ(info("eventpasscrypted"), "+FtW");
  EXPECT_EQ(sb.read(UPDT_SMB_PASSWD), kSmb);
  EXPECT_EQ(sb.read(UPDT_SMS_CONF), kSmsAfter);
}

TEST(ConfigUpgrade, EventWithoutRowsSucceeds) {
  for (const char *event : {"before_scemd_start"}) {
    SCOPED_TRACE(event);
    vtest::Sandbox sb;
    write_files(sb);
    sb.write(kVersion, "buildnumber=\"2000\"\n");
    sb.enter();
    EXPECT_EQ(UPDTConfigUpgrade(kVersion, event, 1), 0);
    expect_untouched(sb);
  }
}

TEST(ConfigUpgrade, NewerPreviousSystemRunsNoThresholdRow) {
  vtest::Sandbox sb;
  write_files(sb);
  sb.write(kVersion, "buildnumber=\"4000\"\n");
  sb.enter();
  vtest::keep_kernel_clock();
  // Only the rows of every build run (the time zone row fails here: none is set).
  EXPECT_EQ(UPDTConfigUpgrade(kVersion, "before_service_start", 0), -1);
  expect_untouched(sb);
  const auto log = texts(sb);
  for (const auto &t : log) EXPECT_NE(t.rfind("update config for version", 0), 0u) << t;
  EXPECT_EQ(failed_rows(log), std::vector<std::string>{"get timezone failed"});
}

TEST(ConfigUpgrade, FailingMigrationDoesNotStopTheOthers) {
  // Without a smbpasswd file its row fails; the rows before and after still run.
  vtest::Sandbox sb;
  write_files(sb);
  sb.mkdir("/usr/vexa/etc/private", 0700);
  sb.write(kVersion, "buildnumber=\"2000\"\n");
  sb.enter();
  ASSERT_EQ(unlink(UPDT_SMB_PASSWD), 0);
  vtest::keep_kernel_clock();
  EXPECT_EQ(UPDTConfigUpgrade(kVersion, "before_service_start", 1), -1);
  EXPECT_EQ(info("eventpasscrypted"), "+FtW");
  EXPECT_EQ(sb.read(UPDT_SHADOW), "root:*:19000:0:99999:7:::\nbin:*:1:::\n");
  EXPECT_EQ(sb.read(UPDT_SMS_CONF), kSmsAfter);
}

}  // namespace
