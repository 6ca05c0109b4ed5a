// Time zone, hardware-clock mode and the time daemon's configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <vexasettings/zone.h>
#include <vlibc/error.h>
#include <vlibc/lock.h>

#include "sandbox/sandbox.h"
#include "tests/settings/settimeofday_trap.h"
#include "tests/settings/settings_test_util.h"
#include "sandbox/read_file.h"

namespace {

using settingstest::log_texts;

// The POSIX TZ text a compiled zone file ends with.
std::string footer(const std::string &zoneFile) {
  // Strips the trailing newlines and keeps what follows the last newline left, e.g. a file ending
  // "\nJST-9\n" gives "JST-9"; with no newline at all, rfind gives npos and npos + 1 wraps to 0,
  // so the whole text is returned.
  std::string text = vtest::read_file(zoneFile);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Real tzdata zones under /usr/share/zoneinfo/Timezone/ with their tzlist;
// `listed` chooses which zones the tzlist names.
void install_zones(vtest::Sandbox &sb,
                   std::initializer_list<const char *> listed = {"Europe/Berlin", "Asia/Tokyo",
                                                                 "Asia/Dubai", "America/New_York"}) {
  // All four zone files are always copied, whatever `listed` names, so a zone left out of the
  // tzlist still has a file to copy into /etc/localtime.
  for (const char *z : {"Europe/Berlin", "Asia/Tokyo", "Asia/Dubai", "America/New_York"}) {
    sb.copy_in(std::string("/usr/share/zoneinfo/") + z,
               std::string("/usr/share/zoneinfo/Timezone/") + z, 0644);
  }
  std::string tzlist;
  // One "zone=TZ" line per listed zone, e.g. "Asia/Tokyo=JST-9", with the TZ text taken from the
  // host's own compiled file so it always matches the copied file.
  for (const char *z : listed) tzlist += std::string(z) + "=" + footer(std::string("/usr/share/zoneinfo/") + z) + "\n";
  sb.write("/usr/share/zoneinfo/Timezone/tzlist", tzlist);
  // Created empty so the clock file has a directory to be written into.
  sb.mkdir("/etc/sysconfig");
}

class ZoneSet : public ::testing::Test {
 protected:
  // The trap is installed once per process and later calls return at once; the calls it notes are
  // kept in that process's memory.
  void SetUp() override {
    ::unsetenv("TZ");  // the zone in effect is /etc/localtime
    settingstest::trap_settimeofday();
  }
};

TEST_F(ZoneSet, AppliesTheZoneEverywhere) {
  const struct {
    const char *before;   // zone of /etc/localtime before the call
    const char *zone;
    const char *tz;
    const char *utc;      // from the daylight flag of the zone before (any
                          // daylight saving in its history counts)
    int minutesWest;
  } cases[] = {
      {"Europe/Berlin", "Asia/Tokyo", "JST-9", "true", -540},
      {"Asia/Dubai", "America/New_York", "EST5EDT,M3.2.0,M11.1.0", "false", 300},
      {"America/New_York", "Asia/Dubai", "<+04>-4", "true", -240},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zone);
    // Each child starts from the parent's copy of the call record, and whatever it notes stays in
    // the child, so each case counts exactly its own settimeofday call.
    const pid_t child = ::fork();  // one zone history per process
    ASSERT_GE(child, 0);
    if (child == 0) {
      vtest::Sandbox sb;
      install_zones(sb);
      // The old /etc/localtime is a link into the zone files: it is
      // replaced, the zone file it points to stays as it is.
      sb.symlink(std::string("/usr/share/zoneinfo/") + c.before, "/etc/localtime");
      // The hostname line is there to show that only the timezone value is rewritten and every
      // other line is kept.
      sb.write("/etc/vexainfo.conf", "hostname=\"nas\"\ntimezone=\"" + std::string(c.before) + "\"\n");
      sb.write("/etc/TZ", "OLD\n");
      sb.enter();
      // Read before the call so the check below shows the link was replaced rather than written
      // through to the zone file it pointed to.
      const std::string beforeFile = sb.read(std::string("/usr/share/zoneinfo/") + c.before);
      EXPECT_EQ(VEXAZoneSet(c.zone), 1);
      EXPECT_EQ(sb.read("/etc/localtime"), vtest::read_file(std::string("/usr/share/zoneinfo/") + c.zone));
      EXPECT_EQ(sb.read(std::string("/usr/share/zoneinfo/") + c.before), beforeFile);
      EXPECT_EQ(sb.read("/etc/vexainfo.conf"),
                "hostname=\"nas\"\ntimezone=\"" + std::string(c.zone) + "\"\n");
      // The new zone's TZ text from the tzlist, followed by a newline.
      EXPECT_EQ(sb.read("/etc/TZ"), std::string(c.tz) + "\n");
      EXPECT_EQ(sb.read("/etc/sysconfig/clock"), "ZONE=Timezone/" + std::string(c.zone) +
                                                     "\nUTC=" + c.utc + "\nARC=false\n");
      const auto &calls = settingstest::settimeofday_calls();
      // Exactly one call, with no time and only a zone, e.g. Tokyo at UTC+9 gives -540 minutes
      // west, New York at UTC-5 gives 300; the daylight field is 0 in every case.
      EXPECT_EQ(calls.count, 1);
      EXPECT_FALSE(calls.timeGiven);
      EXPECT_TRUE(calls.zoneGiven);
      EXPECT_EQ(calls.zone.tz_minuteswest, c.minutesWest);
      EXPECT_EQ(calls.zone.tz_dsttime, 0);
      // Nothing but the clock file is left in the directory, so no temporary file stays behind.
      EXPECT_EQ(sb.run({"/bin/ls", "-A", "/etc/sysconfig"}).out, "clock\n");
      EXPECT_TRUE(sb.syslog().empty());
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // The child's EXPECT results live in the child, so the parent learns of them only through the
    // exit status set by _exit.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST_F(ZoneSet, UnknownOrEscapingZoneFailsBeforeAnythingIsWritten) {
  vtest::Sandbox sb;
  install_zones(sb);
  sb.write("/etc/vexainfo.conf", "timezone=\"Europe/Berlin\"\n");
  sb.write("/etc/TZ", "OLD\n");
  sb.write("/etc/secret", "not a zone\n");
  sb.enter();
  // An unknown zone, two paths climbing out of the zone directory, a directory, an empty name and
  // shell metacharacters; with the null call below, seven refusals and seven log lines.
  for (const char *zone : {"Mars/Olympus", "../../../../etc/secret", "Europe/../../../../../etc/secret",
                           "Europe", "", "$(touch /tmp/x)\"'`touch /tmp/x`"}) {
    SCOPED_TRACE(zone);
    VLIBCErrSet(0);
    EXPECT_EQ(VEXAZoneSet(zone), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  EXPECT_EQ(VEXAZoneSet(nullptr), -1);
  EXPECT_FALSE(sb.exists("/etc/localtime"));
  EXPECT_FALSE(sb.exists("/etc/sysconfig/clock"));
  EXPECT_EQ(sb.read("/etc/TZ"), "OLD\n");
  EXPECT_EQ(sb.read("/etc/vexainfo.conf"), "timezone=\"Europe/Berlin\"\n");
  // The zone name is never run through a shell.
  EXPECT_FALSE(sb.exists("/tmp/x"));
  // All refusals come before the kernel's zone is set.
  EXPECT_EQ(settingstest::settimeofday_calls().count, 0);
  const auto texts = log_texts(sb);
  ASSERT_EQ(texts.size(), 7u);
  // Only the first and the last of the seven texts are pinned.
  EXPECT_EQ(texts[0], "VEXAZoneSet(N): stat [/usr/share/zoneinfo/Timezone/Mars/Olympus] failed");
  EXPECT_EQ(texts[6], "VEXAZoneSet(N): szZone input null");
}

TEST_F(ZoneSet, ZoneMissingFromTheListKeepsTheOldShortForm) {
  vtest::Sandbox sb;
  install_zones(sb, {"Europe/Berlin"});
  // Tokyo is not in the tzlist, so this old TZ text has to survive the call unchanged.
  sb.write("/etc/TZ", "CET-1CEST,M3.5.0,M10.5.0/3\n");
  sb.enter();
  EXPECT_EQ(VEXAZoneSet("Asia/Tokyo"), 1);
  EXPECT_EQ(sb.read("/etc/TZ"), "CET-1CEST,M3.5.0,M10.5.0/3\n");
  EXPECT_EQ(sb.read("/etc/localtime"), vtest::read_file("/usr/share/zoneinfo/Asia/Tokyo"));
  EXPECT_EQ(sb.read("/etc/vexainfo.conf"), "timezone=\"Asia/Tokyo\"\n");
  // No zone before the call: UTC, which has no daylight saving.
  EXPECT_EQ(sb.read("/etc/sysconfig/clock"), "ZONE=Timezone/Asia/Tokyo\nUTC=false\nARC=false\n");
  // The minutes west still follow the new zone file even though no short form was found.
  EXPECT_EQ(settingstest::settimeofday_calls().zone.tz_minuteswest, -540);
  EXPECT_EQ(log_texts(sb),
            (std::vector<std::string>{"VEXAZoneSet (N) Failed to get the short zone [Asia/Tokyo] "
                                      "from [/usr/share/zoneinfo/Timezone/tzlist]"}));
}

TEST_F(ZoneSet, ClockFileThatCannotBeWrittenFailsTheCall) {
  vtest::Sandbox sb;
  install_zones(sb);
  sb.write("/etc/sysconfig/clock", "ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n");
  sb.enter();
  // Make the directory unusable for a new file: replace it by a file.
  ASSERT_EQ(::unlink("/etc/sysconfig/clock"), 0);
  // With /etc/sysconfig a regular file, no file can be created under it, so writing the temporary
  // clock file fails.
  ASSERT_EQ(::rmdir("/etc/sysconfig"), 0);
  { std::ofstream("/etc/sysconfig") << "x"; }
  EXPECT_EQ(VEXAZoneSet("Asia/Tokyo"), -1);
  // The failure comes before the kernel's zone is set.
  EXPECT_EQ(settingstest::settimeofday_calls().count, 0);
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{"VEXAZoneSet(N): fopen SZF_CLOCK_TMP failed"}));
}

TEST(ZoneGet, ReadsTheConfiguredZone) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "timezone=\"America/New_York\"\n");
  sb.enter();
  char buf[64] = {};
  int len = -1;
  ASSERT_EQ(VEXAZoneGet(buf, sizeof buf, &len), 0);
  EXPECT_STREQ(buf, "America/New_York");
  // 16 is the length of "America/New_York" without its terminating null.
  EXPECT_EQ(len, 16);
  char small[16] = {};
  VLIBCErrSet(0);
  // 16 bytes cannot hold those 16 characters plus the null, and the buffer is left as an empty
  // string.
  EXPECT_EQ(VEXAZoneGet(small, sizeof small, &len), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(VEXAZoneGet(nullptr, 0, &len), -1);
  EXPECT_EQ(VEXAZoneGet(buf, sizeof buf, nullptr), -1);
  // Only the last of the two calls above is checked for its error code.
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  // The lock is given back on every path: a writer gets it at once.
  EXPECT_EQ(VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB, 0), 0);
}

TEST(ZoneGet, NoZoneConfigured) {
  vtest::Sandbox sb;
  sb.write("/etc/vexainfo.conf", "hostname=\"nas\"\n");
  sb.enter();
  char buf[64] = {};
  int len = 0;
  EXPECT_EQ(VEXAZoneGet(buf, sizeof buf, &len), -1);
  // The file exists but holds no timezone key.
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
}

TEST(ZoneIsDayLightSaving, ReadsUtcOfTheClockFile) {
  const struct {
    const char *clock;
    int result;
    int flag;
  } cases[] = {
      {"ZONE=Timezone/Europe/Berlin\nUTC=TRUE\nARC=false\n", 0, 1},
      {"ZONE=Timezone/Europe/Berlin\nUTC=true\nARC=false\n", 0, 1},
      {"ZONE=Timezone/Asia/Tokyo\nUTC=false\nARC=false\n", 0, 0},
      {"ZONE=Timezone/Asia/Tokyo\n", -1, 0},
  };
  // The UTC value is matched without regard to case; a clock file without a UTC line fails.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.clock);
    vtest::Sandbox sb;
    sb.write("/etc/sysconfig/clock", c.clock);
    sb.enter();
    // 7 is a value the function never gives, so the check shows the flag is written on every path,
    // 0 when reading fails.
    int flag = 7;
    EXPECT_EQ(VEXAZoneIsDayLightSaving(&flag), c.result);
    EXPECT_EQ(flag, c.flag);
    if (c.result < 0) {
      EXPECT_EQ(log_texts(sb), (std::vector<std::string>{"VEXAZoneIsDayLightSaving: fail to get UTC"}));
    }
  }
}

TEST(ZoneIsDayLightSaving, NeedsAnOutValue) {
  vtest::Sandbox sb;
  sb.enter();
  EXPECT_EQ(VEXAZoneIsDayLightSaving(nullptr), -1);
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{"VEXAZoneIsDayLightSaving: parameter error"}));
}

TEST(TimeUpdateConf, KeywordLineIsReplacedAddedOrRemoved) {
  const std::string conf = "driftfile /var/lib/ntp/ntp.drift\n# server prefer\nserver pool.ntp.org\n"
                           "restrict default nomodify\n";
  // A keyword matches a line's first word only, so the commented line, which holds both keywords,
  // is never touched: a match is replaced in place, a keyword with no match has its line appended
  // at the end, a null line removes the match, and a null line with no match leaves the file
  // unchanged.
  const struct {
    const char *keyword;
    const char *line;
    const char *after;
  } cases[] = {
      {"server", "server time.example.org iburst",
       "driftfile /var/lib/ntp/ntp.drift\n# server prefer\nserver time.example.org iburst\n"
       "restrict default nomodify\n"},
      {"prefer", "server time.example.org prefer",
       "driftfile /var/lib/ntp/ntp.drift\n# server prefer\nserver pool.ntp.org\n"
       "restrict default nomodify\nserver time.example.org prefer\n"},
      {"restrict", nullptr,
       "driftfile /var/lib/ntp/ntp.drift\n# server prefer\nserver pool.ntp.org\n"},
      {"prefer", nullptr,
       "driftfile /var/lib/ntp/ntp.drift\n# server prefer\nserver pool.ntp.org\n"
       "restrict default nomodify\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + (c.line ? c.line : "(none)"));
    vtest::Sandbox sb;
    sb.write("/etc/ntp.conf", conf);
    sb.enter();
    EXPECT_EQ(VEXATimeUpdateConf(c.keyword, c.line), 0);
    EXPECT_EQ(sb.read("/etc/ntp.conf"), c.after);
    EXPECT_TRUE(sb.syslog().empty());
  }
}

TEST(TimeUpdateConf, Failures) {
  vtest::Sandbox sb;
  sb.enter();
  VLIBCErrSet(0);
  EXPECT_EQ(VEXATimeUpdateConf(nullptr, "x"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  // The null keyword above is refused without a log line, so only this call's failure is logged.
  EXPECT_EQ(VEXATimeUpdateConf("server", "server a"), -1);  // no ntp.conf
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "time_update_conf.cpp (N) Failed to get line in ntp.conf (0x900)"}));
}

}  // namespace
