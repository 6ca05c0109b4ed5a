// `updater -c EVENT -p FILE`: exit status of the configuration upgrade run.
#include <gtest/gtest.h>

#include <string>

#include "confupgrade/credentials.h"
#include "sandbox/logged.h"
#include "sandbox/sandbox.h"

namespace {

constexpr const char *kUpdater = "/opt/vexa/bin/updater";

struct Appliance {
  vtest::Sandbox sb;
  Appliance() {
    sb.copy_in(vtest::build_dir() + "/updater/updater", kUpdater);
    sb.write("/etc/VERSION.previous", "buildnumber=\"2000\"\n");
    sb.write(UPDT_INFO_CONF, "eventpass=\"abc\"\n");
    sb.write(UPDT_SHADOW, "root:$6$s$h:19000:0:99999:7:::\n", 0640);
  }
};

// A run in which every migration succeeds: the start-up test
// (startup_test.cpp) boots a complete previous system with exit status 0.

TEST(UpdaterConfigRun, FailingMigrationExits255AfterTheOthersRan) {
  Appliance a;  // no smbpasswd: its migration fails
  auto r = a.sb.run({kUpdater, "-c", "before_service_start", "-p", "/etc/VERSION.previous"});
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_NE(a.sb.read(UPDT_INFO_CONF).find("eventpasscrypted=\"+FtW\"\n"), std::string::npos);
  EXPECT_EQ(a.sb.read(UPDT_SHADOW), "root:*:19000:0:99999:7:::\n");
}

TEST(UpdaterConfigRun, BadArgumentsExit255) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-c", "all"}, " bad parameters"},
      {{"-c", "all", "-p", ""}, " bad parameters"},
      {{"-c", "All", "-p", "/etc/VERSION.previous"}, " bad parameters: All"},
      {{"-c", "all", "-p", "/etc/none"}, " failed to get buildnumber from /etc/none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Appliance a;
    std::vector<std::string> argv{kUpdater};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = a.sb.run(argv);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_TRUE(vtest::logged_containing(a.sb, c.message));
    EXPECT_EQ(a.sb.read(UPDT_INFO_CONF), "eventpass=\"abc\"\n");
  }
}

}  // namespace
