// End to end: every refusal of the analysis ends the run in stage A with its
// code, its message and an untouched appliance.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;
using updtest::Version;

// Runs the built updater once per case on one shared appliance, after changing the installed or
// update version from a default pair, and checks that the analysis refuses in stage A. Each run
// checks the exit status, the three progress reports, the extra message, the update log
// (timestamps stripped by the fixture), a syslog line for the failure, an unchanged flash, no
// backup folder, and packages still present.
TEST(AnalysisRefusal, EveryCodeEndsInStageA) {
  struct Case {
    const char *name;
    std::function<void(Version &installed, Version &update)> change;
    int code;
    std::string message;  // extra message, "" for none
    std::string upgradeLine;  // update-log line of a passed version check
  };
  const std::string upgrade = "Upgrade from version 4.0.1.2198 to version 4.1.2.2300\n";
  // The disk case sets extractKB to 351192, one more than 361431 minus 10240, so the check fails
  // by a single KB.
  const Case cases[] = {
      {"installed VERSION lacks buildnumber", [](Version &i, Version &) { i.build = ""; }, 6, "", ""},
      {"update VERSION empty", [](Version &, Version &u) { u.major = "#"; }, 7, "", ""},
      {"update lacks unique", [](Version &, Version &u) { u.unique = ""; }, 9, "", ""},
      {"same build", [](Version &, Version &u) { u.build = "2198"; }, 10, "", ""},
      {"other model", [](Version &, Version &u) { u.unique = "vexa_other"; }, 12, "", upgrade},
      {"major version 1", [](Version &, Version &u) { u.major = "1"; u.minor = "50"; }, 13, "", ""},
      {"system partition too small",
       [](Version &, Version &u) { u.extractKB = 361431 - 10240 + 1; }, 16,
       "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all "
       "files and restore to factory default.\"\n",
       ""},
      {"no room for packages", [](Version &, Version &u) { u.packageKB = 1 << 30; }, 16,
       "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least "
       "2097153.00 MB available.\"\n",
       upgrade},
      {"installed 3.0", [](Version &i, Version &) { i.major = "3"; }, 20,
       "extramsg=\"Please upgrade to NWX 4.0 first.\"\n", ""},
      {"installed 2.0", [](Version &i, Version &) { i.major = "2"; }, 20,
       "extramsg=\"Please upgrade to NWX 2.2 first.\"\n", ""},
  };
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  // Taken once before the loop, so each case must also leave the flash as it was for the cases
  // after it.
  const auto before = a.flash();
  const std::string dir = Appliance::kUpdateDir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The installed version starts default-constructed each time; the update starts at build 2300,
    // minor 1, phase 2.
    Version installed, update = updtest::newer_update();
    c.change(installed, update);
    updtest::write_installed(a.sb, installed);
    // This case also replaces /etc.defaults/VERSION with a file that has no buildnumber line.
    if (installed.build.empty()) {
      a.sb.write("/etc.defaults/VERSION", "majorversion=4\nminorversion=0\nbuildphase=1\n");
    }
    // A "#" major marks the case that needs an empty update VERSION file rather than a written
    // one.
    if (update.major == "#") {
      a.sb.write(dir + "/VERSION", "");
    } else {
      updtest::write_update_version(a.sb, update, dir);
    }
    // Both files are emptied so that each outcome reflects only this run.
    a.sb.write("/tmp/update.message", "");
    a.sb.write("/var/log/vexaupdate.log", "");

    updtest::Outcome o = a.run();

    EXPECT_EQ(o.status, c.code);
    // For code 16 this expects "A:0", "A:10", "A:-16".
    EXPECT_EQ(o.progress,
              (std::vector<std::string>{"A:0", "A:10", "A:-" + std::to_string(c.code)}));
    EXPECT_EQ(o.message, c.message);
    std::string failed = "Failed to accomplish the update! (errno = " + std::to_string(c.code) + ")";
    EXPECT_EQ(o.updateLog, "Start of the update...\n" + c.upgradeLine + failed + "\n");
    bool analyzeLine = false;
    // rfind at position 0 is a prefix test, so any syslog line starting with this text sets the
    // flag.
    for (const auto &l : o.syslog) analyzeLine |= l.rfind("fail to analyze, error = " + std::to_string(c.code) + ", ", 0) == 0;
    EXPECT_TRUE(analyzeLine);
    EXPECT_TRUE(btest::same_flash(a.flash(), before));
    EXPECT_FALSE(a.sb.exists(dir + "/b@ckup"));
    EXPECT_TRUE(a.sb.exists(dir + "/packages"));
  }
}

}  // namespace
