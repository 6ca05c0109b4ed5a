// The code examples of tests/README.md, compiled and run: each ```cpp block
// of the documentation is a run of lines of this file (or of another compiled
// file), which tests/docs/check_examples checks.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>

#include <chrono>
#include <regex>

#include <vlibc/keyvalue.h>

#include "sandbox/sandbox.h"

namespace {

TEST(KeyValue, ReadsTheDefaultsFile) {
  vtest::Sandbox sb;
  sb.write("/etc.defaults/vexainfo.conf", "model=\"VX-2\"\n");
  sb.set_kernel_file("vexa_model", "VX-2\n");
  sb.enter();                       // chroot: plain paths from here on
  char buf[64];
  // the value's length plus one: found
  ASSERT_EQ(VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "model", buf, sizeof buf, 0), 5);
  EXPECT_STREQ(buf, "VX-2");
  EXPECT_EQ(sb.read("/etc.defaults/vexainfo.conf"), "model=\"VX-2\"\n");
}

TEST(ReadmeExamples, BlackBoxRunAndItsSyslog) {
  vtest::Sandbox sb;
  sb.install_appliance_tools();          // appliance/root/ of the source tree, modes kept
  sb.copy_in(vtest::build_dir() + "/updater/updater", "/usr/sbin/updater");
  sb.set_kernel_file("vexa_dyn_module", "0\n");
  vtest::RunOptions opt;
  opt.env["LANG"] = "C";
  opt.timeout = std::chrono::seconds(60);
  auto r = sb.run({"updater", "-c", "before_service_start", "-p", "/etc/VERSION"}, opt);
  EXPECT_EQ(r.status, 255) << r.err;    // exit code, or 128 + signal: no /etc/VERSION

  auto lines = sb.syslog();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, LOG_ERR);   // severity only
  EXPECT_EQ(lines[0].tag, "updater");
  EXPECT_TRUE(std::regex_match(lines[0].text, std::regex(R"(updater_main\.cpp:\d+ Start of the updater\.\.\.)")));
  EXPECT_TRUE(std::regex_match(lines[1].text, std::regex(R"(config_upgrade\.cpp:\d+ failed to get )"
                                                         R"(buildnumber from /etc/VERSION)")));
}

TEST(ReadmeExamples, LoopDeviceAndRealMount) {
  vtest::Sandbox sb;
  ASSERT_EQ(sb.run({"mke2fs", "-q", "-F", "-t", "ext2", "/tmp/boot.img", "16M"}).status, 0);
  sb.attach_loop(sb.host_path("/tmp/boot.img"), "/dev/vexaboot2");
  sb.enter();
  mkdir("/tmp/bootmnt", 0755);
  ASSERT_EQ(mount("/dev/vexaboot2", "/tmp/bootmnt", "ext2", 0, nullptr), 0);
  EXPECT_EQ(umount("/tmp/bootmnt"), 0);
}

}  // namespace
