// Stage C: the archive decompressed or moved onto the volume, the packages and
// index database moved, and the clean-up after a failure.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sandbox/sandbox.h"
#include "updater/globals.h"
#include "updater/staging.h"
#include "tests/updater/updater_fixture.h"

namespace {

using updtest::logged;

const std::string kDir = "/volume1/upd@te";

class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    updtest::mount_tmpfs(sb, "/volume1", 64 * 1024);
    sb.write("/var/lib/root/sbin/lvm", "lvm");
    sb.write("/var/lib/root/usr/vexa/bin/spacetool", "spacetool");
    sb.write("/var/lib/root/lib/modules/dm-mod.ko", "module");
    sb.write("/var/lib/plain/etc/hostname", "vexa");
    sb.enter();
    ASSERT_EQ(std::system("tar -cf /var/lib/root.tar -C /var/lib/root sbin usr lib && "
                          "tar -cf /var/lib/plain.tar -C /var/lib/plain etc"),
              0);
    std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s", kDir.c_str());
    std::snprintf(gszVolume, sizeof gszVolume, "/volume1");
  }

  // A fresh update directory whose archive packs `tar` (none: no archive).
  void update(const char *tar = "/var/lib/root.tar") {
    ASSERT_EQ(std::system(("rm -rf " + kDir + " /volume1/VexaUpgrade*").c_str()), 0);
    sb.write(kDir + "/packages/a.spk", "a");
    sb.write(kDir + "/indexdb.tgz", "idx");
    if (tar) {
      ASSERT_EQ(std::system(("xz -c " + std::string(tar) + " > " + kDir + "/hda1.tgz").c_str()), 0);
    }
    sb.clear_syslog();
  }

  int64_t free_kb() { return static_cast<int64_t>(updtest::avail_kib(sb, "/volume1")); }

  void expect_extras_moved() {
    EXPECT_EQ(sb.read("/volume1/VexaUpgradePackages/a.spk"), "a");
    EXPECT_EQ(sb.read("/volume1/VexaUpgradeIndexdb.tgz"), "idx");
    EXPECT_FALSE(sb.exists(kDir + "/packages"));
  }

  vtest::Sandbox sb;
};

TEST_F(Staging, DecompressesOnlyWithRoomToSpare) {
  update();
  UPDT_VERSION v{};
  v.extractSize = free_kb() - 10240;  // exactly the required space
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged(sb, "Decompress hda1.tgz to VexaUpgrade.tar"));
  EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar"), sb.read("/var/lib/root.tar"));
  EXPECT_TRUE(sb.exists(kDir + "/hda1.tgz"));
  EXPECT_EQ(sb.read("/tmp/update.progress").substr(0, 5), "C:70:");
  expect_extras_moved();

  update();
  int64_t avail = free_kb();
  v.extractSize = avail - 10240 + 1;
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged(sb, "Require " + std::to_string(avail + 1) + " KB > free space " +
                             std::to_string(avail) + " KB"));
  EXPECT_TRUE(logged(sb, "Move hda1.tgz to VexaUpgrade.tar.gz"));
  EXPECT_TRUE(sb.exists("/volume1/VexaUpgrade.tar.gz"));
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(sb.exists(kDir + "/hda1.tgz"));
  expect_extras_moved();
}

TEST_F(Staging, SizesOfZeroMoveTheArchive) {
  update();
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged(sb, "Bad parameters 0"));
  EXPECT_TRUE(sb.exists("/volume1/VexaUpgrade.tar.gz"));
  // -x decompresses whatever the sizes say.
  update();
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar"), sb.read("/var/lib/root.tar"));
}

TEST_F(Staging, WithoutArchiveTheExtrasStillMove) {
  update(nullptr);
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  expect_extras_moved();
}

TEST_F(Staging, FailedPackageMoveIsNoFailure) {
  update();
  sb.write("/volume1/VexaUpgradePackages", "a file in the way");
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_TRUE(logged(sb, "mv packages to /volume1/VexaUpgradePackages fail."));
  EXPECT_EQ(sb.read("/volume1/VexaUpgradeIndexdb.tgz"), "idx");
}

TEST_F(Staging, GroupInstallTools) {
  sb.write(UPDT_GROUP_INSTALL_MARKER, "");
  update();
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_TRUE(logged(sb, "Get tools for group install"));
  EXPECT_EQ(sb.read("/volume1/sbin/lvm"), "lvm");
  EXPECT_EQ(sb.read("/volume1/usr/vexa/bin/spacetool"), "spacetool");
  EXPECT_EQ(sb.read("/volume1/lib/modules/dm-mod.ko"), "module");

  // An archive without the tools fails the staging and is cleaned up.
  update("/var/lib/plain.tar");
  sb.mkdir("/volume1/VexaUpgradePackages");  // left by an earlier attempt
  EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgradePackages"));
  EXPECT_TRUE(logged(sb, "Fail to move/extract hda1 and packages!!"));
  EXPECT_TRUE(sb.exists(kDir + "/packages"));  // not moved after a failure
}

TEST_F(Staging, BrokenArchiveFailsAndIsCleanedUp) {
  update();
  sb.write(kDir + "/hda1.tgz", "not an xz archive");
  UPDT_VERSION v{};
  v.extractSize = 1;
  EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  std::string failed = "UPDTExecute(/usr/bin/xz -cd '" + kDir + "/hda1.tgz' > '/volume1/VexaUpgrade.tar') fail.";
  EXPECT_TRUE(logged(sb, failed));
}

}  // namespace

// The whole file, or "" when it cannot be read (a process that went away).
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decompression must not outlive the updater: an updater killed while
// xz runs (here xz waits for an archive that never comes, a FIFO) takes xz
// with it, and nothing goes on writing the staged archive.
TEST_F(Staging, DecompressionEndsWithAKilledUpdater) {
  update(nullptr);
  ASSERT_EQ(::mkfifo((kDir + "/hda1.tgz").c_str(), 0644), 0);
  pid_t updater = ::fork();
  if (updater == 0) {
    UPDT_VERSION v{};
    v.extractSize = 1024;
    (void)UPDTStageSystemArchive(&v, 1);
    ::_exit(0);
  }
  // The updater's child: xz, once it runs.
  pid_t xz = -1;
  for (int i = 0; i < 500 && xz < 0; ++i) {
    if (DIR *d = ::opendir("/proc")) {
      while (dirent *e = ::readdir(d)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::string base = "/proc/" + std::string(e->d_name);
        std::string stat = slurp(base + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // "pid (comm) state ppid ..."
        pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        if (ppid == updater && slurp(base + "/cmdline").rfind("/usr/bin/xz", 0) == 0) xz = pid;
      }
      ::closedir(d);
    }
    if (xz < 0) ::usleep(20000);
  }
  ASSERT_GT(xz, 0);
  ASSERT_EQ(::kill(updater, SIGKILL), 0);
  ASSERT_EQ(::waitpid(updater, nullptr, 0), updater);
  // xz ends too (a zombie until its new parent reaps it, or gone).
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    std::string stat = slurp("/proc/" + std::to_string(xz) + "/stat");
    size_t close = stat.rfind(')');
    ended = stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
    if (!ended) ::usleep(20000);
  }
  EXPECT_TRUE(ended);
}
