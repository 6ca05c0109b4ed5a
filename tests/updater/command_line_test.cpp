// End to end: the command line, the configuration-upgrade run and the disk check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/updater/appliance_fixture.h"
#include "sandbox/logged.h"

namespace {

using vtest::logged_exact;

using updtest::Appliance;
using updtest::Boot;
using updtest::Outcome;
using updtest::Version;

TEST(CommandLine, HelpPrintsUsageAndKeepsTheLogSmall) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  // The log is pre-filled with 10001 bytes; afterwards the update log holds only the start line.
  a.sb.write("/var/log/vexaupdate.log", std::string(10001, 'x'));
  Outcome o = a.run({"-h"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.progress, std::vector<std::string>{"A:0"});
  EXPECT_EQ(o.updateLog, "Start of the update...\n");
  // The first output line is skipped, and only the usage text after it is compared.
  auto nl = o.out.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(o.out.substr(nl + 1),
            "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p "
            "version file]] [-d vol]\n"
            " -g: for group update\n"
            " -c: Do configuration upgrade\n"
            " -p: version file path for '-c' option \n"
            " -v: specify an avaible volume for upgrade task.\n"
            " -x: decompress hda1.tgz to VexaUpgrade.tar, default to mv hda1.tgz to "
            "VexaUpgrade.tar.gz\n"
            " -d: specify an upd@ter path and check version of system on disk.\n");
}

TEST(CommandLine, InvalidOptionsEndWith255) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-q"}, std::vector<std::string>{"-v"}}) {
    SCOPED_TRACE(args[0]);
    Outcome o = a.run(args);
    EXPECT_EQ(o.status, 255);
    EXPECT_TRUE(logged_exact(o.syslog, "updater: invalid option [?]"));
    EXPECT_EQ(o.progress, std::vector<std::string>{"A:0"});
  }
  // A configuration upgrade needs the previous system's version file.
  Outcome o = a.run({"-c", "before_service_start"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.progress, std::vector<std::string>{"A:0"});
}

TEST(CommandLine, BareProgramNameUsesTheVolumesUpdateDirectory) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  a.sb.copy_in(vtest::build_dir() + "/updater/updater", "/usr/bin/updater");
  // Run by its bare name, the updater takes its update directory from the volume given with "-v".
  vtest::RunResult r = a.sb.run({"updater", "-g", "-v", "/volume2"});
  EXPECT_EQ(r.status, 3);  // /volume2/upd@te does not exist
  EXPECT_TRUE(logged_exact(updtest::log_texts(a.sb), "fail to chdir, errno = 2, No such file or directory"));
  // The report is padded with blanks after its text.
  EXPECT_EQ(a.sb.read("/tmp/update.progress"), "A:-3:      ");
  // Without "-v" the default volume's update directory is used, and the run succeeds.
  r = a.sb.run({"updater", "-g"});
  EXPECT_EQ(r.status, 0);
  // Never truncated: the blanks of the longest earlier report ("P:100:      ") stay.
  EXPECT_EQ(a.sb.read("/tmp/update.progress"), "R:0:        ");
}

TEST(CommandLine, StartedFromInsideTheUpdateDirectory) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  vtest::RunOptions opt;
  opt.cwd = Appliance::kUpdateDir;
  // The relative "./updater" works only because cwd is the update directory.
  vtest::RunResult r = a.sb.run({"./updater"}, opt);
  EXPECT_EQ(r.status, 0);
  // The analysis found VERSION through the absolute update directory.
  EXPECT_NE(a.sb.read("/var/log/vexaupdate.log").find("Upgrade from version"), std::string::npos);
  EXPECT_TRUE(logged_exact(updtest::log_texts(a.sb),
                  "successfully backup image for System Migration in path (/tmpRoot/.vexa/patch)."));
}

TEST(CommandLine, ConfigurationUpgradeRun) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  // An unknown event name ends with 255.
  Outcome o = a.run({"-c", "before_no_event", "-p", "/etc.defaults/VERSION"});
  EXPECT_EQ(o.status, 255);  // unknown event
  // The log is emptied so the next update log shows only the start line of that run.
  a.sb.write("/var/log/vexaupdate.log", "");
  // Every start copies the model's LAN port count from the defaults, which an
  // appliance always has.
  a.sb.write("/etc.defaults/vexainfo.conf",
             a.sb.read("/etc.defaults/vexainfo.conf") + "maxlanport=\"2\"\n");
  // A configuration upgrade succeeds without leaving stage A.
  o = a.run({"-c", "before_network_start", "-p", "/etc.defaults/VERSION"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.progress, std::vector<std::string>{"A:0"});
  EXPECT_EQ(o.updateLog, "Start of the update...\n");
}

// The installer asks whether the update may go over the system on the disk.
TEST(DiskCheck, InstallerEnvironment) {
  struct Case {
    const char *name;
    std::string build;
    std::string major;
    int status;
  };
  // A newer build and the same build are accepted, an older build gives 10, and major 1 gives 13.
  const Case cases[] = {
      {"newer update", "2300", "4", 0},
      {"same build", "2198", "4", 0},
      {"older update", "2100", "4", 10},
      {"major 1", "2300", "1", 13},
  };
  Appliance a(Boot::kStandardFlash);  // the disk holds 4.0 build 2198
  a.add_update(updtest::newer_update());
  // rmdir succeeds only on an empty directory; without /initrd the run takes the installer's path.
  ASSERT_EQ(::rmdir(a.sb.host_path("/initrd").c_str()), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Version u = updtest::newer_update();
    u.build = c.build;
    u.major = c.major;
    // Minor is the same in every case, so only build and major decide the result.
    u.minor = "50";
    updtest::write_update_version(a.sb, u, "/volume1/newsys");
    Outcome o = a.run({"-d", "/volume1/newsys"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.progress, std::vector<std::string>{"A:0"});
  }
  // An update directory without VERSION.
  Outcome o = a.run({"-d", "/volume1/none"});
  // A directory with no VERSION is refused with 7.
  EXPECT_EQ(o.status, 7);
  // A disk without a readable system accepts any update.
  ASSERT_EQ(std::system(("/usr/sbin/debugfs -w -R 'rm /etc.defaults/VERSION' '" + a.system_disk() +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // The same missing-VERSION directory is now accepted, since there is no installed version to
  // compare.
  o = a.run({"-d", "/volume1/none"});
  EXPECT_EQ(o.status, 0);
}

TEST(DiskCheck, RefusedOnAnInstalledSystem) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  // "-c" together with "-d" is refused with 255, and the log reports the network-install flag as
  // 0.
  Outcome o = a.run({"-c", "before_service_start", "-d", Appliance::kUpdateDir});
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(logged_exact(o.syslog, "Bad parameters: is network install: 0"));
}

}  // namespace
