// Stage C: the archive decompressed or moved onto the volume, the packages and
// index database moved, and the clean-up after a failure.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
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
#include "sandbox/read_file.h"

namespace {

using vtest::logged_exact;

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

  // A fresh update directory whose archive packs `tar` (none: no archive)
  // with the compressor command `compress` (reads the tar on its input).
  void update(const char *tar = "/var/lib/root.tar", const char *compress = "xz -c") {
    ASSERT_EQ(std::system(("rm -rf " + kDir + " /volume1/VexaUpgrade*").c_str()), 0);
    sb.write(kDir + "/packages/a.spk", "a");
    sb.write(kDir + "/indexdb.tgz", "idx");
    if (tar) {
      ASSERT_EQ(std::system((std::string(compress) + " < " + tar + " > " + kDir + "/hda1.tgz").c_str()), 0);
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
  EXPECT_TRUE(logged_exact(sb, "Decompress hda1.tgz to VexaUpgrade.tar"));
  EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar"), sb.read("/var/lib/root.tar"));
  EXPECT_TRUE(sb.exists(kDir + "/hda1.tgz"));
  EXPECT_EQ(sb.read("/tmp/update.progress").substr(0, 5), "C:70:");
  expect_extras_moved();

  update();
  int64_t avail = free_kb();
  v.extractSize = avail - 10240 + 1;
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged_exact(sb, "Require " + std::to_string(avail + 1) + " KB > free space " +
                             std::to_string(avail) + " KB"));
  EXPECT_TRUE(logged_exact(sb, "Move hda1.tgz to VexaUpgrade.tar.gz"));
  EXPECT_TRUE(sb.exists("/volume1/VexaUpgrade.tar.gz"));
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(sb.exists(kDir + "/hda1.tgz"));
  expect_extras_moved();
}

TEST_F(Staging, SizesOfZeroMoveTheArchive) {
  update();
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged_exact(sb, "Bad parameters 0"));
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
  // "packages" is a link to a directory outside the update: not moved.
  sb.mkdir("/var/lib/elsewhere");
  ASSERT_EQ(std::system(("rm -rf " + kDir + "/packages && ln -s /var/lib/elsewhere " + kDir +
                         "/packages").c_str()),
            0);
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_TRUE(logged_exact(sb, "/volume1/upd@te/packages is not a directory of the update, it is not staged"));
  EXPECT_TRUE(logged_exact(sb, "mv packages to /volume1/VexaUpgradePackages fail."));
  struct stat st;
  EXPECT_NE(::lstat("/volume1/VexaUpgradePackages", &st), 0);
  EXPECT_EQ(sb.read("/volume1/VexaUpgradeIndexdb.tgz"), "idx");
}

TEST_F(Staging, GroupInstallTools) {
  sb.write(UPDT_GROUP_INSTALL_MARKER, "");
  update();
  UPDT_VERSION v{};
  ASSERT_EQ(UPDTStageSystemArchive(&v, 1), 0);
  EXPECT_TRUE(logged_exact(sb, "Get tools for group install"));
  EXPECT_EQ(sb.read("/volume1/sbin/lvm"), "lvm");
  EXPECT_EQ(sb.read("/volume1/usr/vexa/bin/spacetool"), "spacetool");
  EXPECT_EQ(sb.read("/volume1/lib/modules/dm-mod.ko"), "module");

  // An archive without the tools fails the staging and is cleaned up.
  update("/var/lib/plain.tar");
  sb.mkdir("/volume1/VexaUpgradePackages");  // left by an earlier attempt
  EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgradePackages"));
  EXPECT_TRUE(logged_exact(sb, "Fail to move/extract hda1 and packages!!"));
  EXPECT_TRUE(sb.exists(kDir + "/packages"));  // not moved after a failure
}

// The group-install marker is honoured only as a regular file of root's,
// never through a link; and only plain files and directories without set-id
// bits are unpacked from the archive (no device node, no link, no member
// name with ".."), whichever tar the appliance has.
TEST_F(Staging, GroupInstallOnlyFromRootsMarkerAndPlainMembers) {
  struct Case {
    const char *name;
    const char *marker;  // shell lines making /tmp/lock.grinst
    const char *root;    // shell lines changing /var/lib/case (a copy of the tools' tree)
    const char *tar_options;
    int result;
    bool tools;   // sbin/lvm and spacetool unpacked
    bool module;  // dm-mod.ko unpacked
  };
  const Case cases[] = {
      {"root's marker", "touch /tmp/lock.grinst", "", "", 0, true, true},
      {"marker of another user", "touch /tmp/lock.grinst && chown 1000:1000 /tmp/lock.grinst", "",
       "", 0, false, false},
      {"marker a link to root's file", "touch /var/lib/m && ln -s /var/lib/m /tmp/lock.grinst", "",
       "", 0, false, false},
      {"marker a directory", "mkdir /tmp/lock.grinst", "", "", 0, false, false},
      {"set-user-id tool", "touch /tmp/lock.grinst", "chmod 4755 sbin/lvm", "", -1, false, false},
      {"set-group-id tool", "touch /tmp/lock.grinst", "chmod 2755 usr/vexa/bin/spacetool", "", -1,
       false, false},
      {"tool a character device 1,1", "touch /tmp/lock.grinst",
       "rm sbin/lvm && mknod sbin/lvm c 1 1", "", -1, false, false},
      {"tool a link to a file outside", "touch /tmp/lock.grinst",
       "rm sbin/lvm && ln -s /etc/shadow sbin/lvm", "", -1, false, false},
      {"tool a hard link", "touch /tmp/lock.grinst",
       "rm sbin/lvm && ln usr/vexa/bin/spacetool sbin/lvm", "", -1, false, false},
      {"member leaving the target", "touch /tmp/lock.grinst", "",
       "-P --transform=s,^sbin/lvm$,sbin/lvm/../../../etc/evil,", -1, false, false},
      {"module a FIFO (its result is ignored)", "touch /tmp/lock.grinst",
       "rm lib/modules/dm-mod.ko && mkfifo lib/modules/dm-mod.ko", "", 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system("rm -rf /tmp/lock.grinst /var/lib/m /var/lib/case /var/lib/case.tar "
                          "/volume1/sbin /volume1/usr /volume1/lib /etc/evil && "
                          "cp -a /var/lib/root /var/lib/case"),
              0);
    ASSERT_EQ(std::system(c.marker), 0);
    ASSERT_EQ(std::system(("cd /var/lib/case && true " + std::string(*c.root ? "&& " : "") + c.root +
                           " && tar -cf /var/lib/case.tar " + c.tar_options + " sbin usr lib")
                              .c_str()),
              0);
    update("/var/lib/case.tar");
    UPDT_VERSION v{};
    EXPECT_EQ(UPDTStageSystemArchive(&v, 1), c.result);
    EXPECT_EQ(logged_exact(sb, "Get tools for group install"), std::string(c.marker).find("chown") == std::string::npos &&
                                                              std::string(c.marker).find("ln -s") == std::string::npos &&
                                                              std::string(c.marker).find("mkdir") == std::string::npos);
    struct stat st;
    EXPECT_EQ(::lstat("/volume1/sbin/lvm", &st) == 0, c.tools);
    if (c.tools) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07000, 0u);
      EXPECT_EQ(sb.read("/volume1/usr/vexa/bin/spacetool"), "spacetool");
    }
    EXPECT_EQ(::lstat("/volume1/lib/modules/dm-mod.ko", &st) == 0, c.module);
    EXPECT_NE(::lstat("/etc/evil", &st), 0);
    EXPECT_NE(::lstat("/volume1/etc/evil", &st), 0);
  }
}

TEST_F(Staging, BrokenArchiveFailsAndIsCleanedUp) {
  update();
  sb.write(kDir + "/hda1.tgz", "not an xz archive");
  UPDT_VERSION v{};
  v.extractSize = 1;
  EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
  EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
  std::string failed = "UPDTExecute(/usr/bin/xz -cd '" + kDir + "/hda1.tgz' > '/volume1/VexaUpgrade.tar') fail.";
  EXPECT_TRUE(logged_exact(sb, failed));
}

// The two archive formats, told apart by their first bytes: each is
// decompressed by its own program, the tar staged byte for byte, the same log
// lines and progress, the group-install tools unpacked from it, and moved
// unchanged when the volume lacks room. The program is taken from the bytes,
// not the name: both archives are "hda1.tgz".
struct Format {
  const char *name;
  const char *compress;  // reads the tar on its standard input
  const char *command;   // the decompression the updater runs and logs
};
const Format kFormats[] = {
    {"xz", "xz -c", "/usr/bin/xz -cd"},
    {"zstd", "zstd -q -c", "/usr/bin/zstd -dc"},
};

std::string decompression(const Format &f) {
  return "UPDTExecute(" + std::string(f.command) + " '" + kDir +
         "/hda1.tgz' > '/volume1/VexaUpgrade.tar') fail.";
}

TEST_F(Staging, EachFormatIsStagedByItsOwnDecompressor) {
  for (const Format &f : kFormats) {
    SCOPED_TRACE(f.name);
    sb.write(UPDT_GROUP_INSTALL_MARKER, "");
    update("/var/lib/root.tar", f.compress);
    UPDT_VERSION v{};
    v.extractSize = free_kb() - 10240;
    ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
    EXPECT_TRUE(logged_exact(sb, "Decompress hda1.tgz to VexaUpgrade.tar"));
    EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar"), sb.read("/var/lib/root.tar"));
    EXPECT_TRUE(logged_exact(sb, "Get tools for group install"));
    EXPECT_EQ(sb.read("/volume1/sbin/lvm"), "lvm");
    EXPECT_EQ(sb.read("/volume1/lib/modules/dm-mod.ko"), "module");
    EXPECT_EQ(sb.read("/tmp/update.progress").substr(0, 5), "C:70:");
    expect_extras_moved();
    ASSERT_EQ(std::system("rm -rf /tmp/lock.grinst /volume1/sbin /volume1/usr /volume1/lib"), 0);

    // Moved as it is, whichever format.
    update("/var/lib/root.tar", f.compress);
    const std::string archive = sb.read(kDir + "/hda1.tgz");
    v.extractSize = free_kb();
    ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
    EXPECT_TRUE(logged_exact(sb, "Move hda1.tgz to VexaUpgrade.tar.gz"));
    EXPECT_EQ(sb.read("/volume1/VexaUpgrade.tar.gz"), archive);
  }
}

// A damaged archive of either format fails the staging the same way: its
// decompressor's failure logged with its command, the partial tar removed,
// the packages not moved. Damage: cut short, one byte changed inside (the
// archive's own check finds it), or the right magic before garbage.
TEST_F(Staging, DamagedArchiveOfEitherFormatFails) {
  const struct {
    const char *name;
    const char *damage;  // shell lines changing /var/lib/a (the archive)
  } damages[] = {
      {"cut short", "head -c $(( $(stat -c %s /var/lib/a) / 2 )) /var/lib/a > /var/lib/b && mv /var/lib/b /var/lib/a"},
      {"one byte changed",
       "at=$(( $(stat -c %s /var/lib/a) / 2 )) && b=$(od -An -tu1 -j $at -N 1 /var/lib/a) && "
       "printf \"\\\\$(printf %o $(( b ^ 255 )))\" | dd of=/var/lib/a bs=1 seek=$at conv=notrunc status=none"},
      {"magic then garbage", "head -c 6 /var/lib/a > /var/lib/b && head -c 4096 /dev/urandom >> /var/lib/b && mv /var/lib/b /var/lib/a"},
  };
  // Large enough that the middle byte is compressed data, not a header.
  ASSERT_EQ(std::system("head -c 200000 /dev/urandom > /var/lib/root/usr/vexa/bin/big && "
                        "tar -cf /var/lib/big.tar -C /var/lib/root sbin usr lib"),
            0);
  for (const Format &f : kFormats) {
    for (const auto &d : damages) {
      SCOPED_TRACE(std::string(f.name) + ", " + d.name);
      update("/var/lib/big.tar", f.compress);
      ASSERT_EQ(std::system(("mv " + kDir + "/hda1.tgz /var/lib/a && " + d.damage + " && mv /var/lib/a " +
                             kDir + "/hda1.tgz").c_str()),
                0);
      UPDT_VERSION v{};
      v.extractSize = 1;
      EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
      EXPECT_TRUE(logged_exact(sb, decompression(f)));
      EXPECT_TRUE(logged_exact(sb, "Fail to move/extract hda1 and packages!!"));
      EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
      EXPECT_TRUE(sb.exists(kDir + "/packages"));
    }
  }
}

}  // namespace

// The archive is decompressed only when it is a regular file at its name:
// a FIFO (which would hold the run up for good), a device, a directory or a
// link to any of them or to a file outside is refused before xz starts, and
// nothing is staged.
TEST_F(Staging, ArchiveThatIsNoRegularFileIsNotDecompressed) {
  const char *const cases[] = {
      "mkfifo hda1.tgz",
      "mknod hda1.tgz c 1 3",
      "mkdir hda1.tgz",
      "xz -c /var/lib/root.tar > /var/lib/hda1.tgz && ln -s /var/lib/hda1.tgz hda1.tgz",
      "mkfifo /var/lib/fifo && ln -s /var/lib/fifo hda1.tgz",
      "ln -s /dev/zero hda1.tgz",
      "ln -s /var/lib/none hda1.tgz",
  };
  for (const char *make : cases) {
    SCOPED_TRACE(make);
    update(nullptr);
    ASSERT_EQ(std::system(("rm -rf /var/lib/fifo /var/lib/hda1.tgz && cd " + kDir + " && " + make).c_str()), 0);
    UPDT_VERSION v{};
    v.extractSize = 1024;
    EXPECT_EQ(UPDTStageSystemArchive(&v, 1), -1);
    EXPECT_FALSE(sb.exists("/volume1/VexaUpgrade.tar"));
    EXPECT_FALSE(sb.exists("/volume1/VexaUpgradePackages"));
    EXPECT_FALSE(logged_exact(sb, "UPDTExecute(/usr/bin/xz -cd '" + kDir +
                                      "/hda1.tgz' > '/volume1/VexaUpgrade.tar') fail."));
  }
}

// Stands in for xz: never ends on its own (its shell keeps the process id).
constexpr const char *kEndlessXz = "#!/bin/sh\nwhile :; do sleep 0.05; done\n";

// The decompression must not outlive the updater: an updater killed while
// xz runs (here an xz that never ends) takes xz with it, and nothing goes on
// writing the staged archive.
TEST_F(Staging, DecompressionEndsWithAKilledUpdater) {
  update();
  sb.write("/usr/bin/xz", kEndlessXz, 0755);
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
        std::string stat = vtest::read_file(base + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // "pid (comm) state ppid ..."
        pid_t ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        // "/bin/sh\0/usr/bin/xz\0-cd\0": the stand-in's shell.
        if (ppid == updater && vtest::read_file(base + "/cmdline").find("/usr/bin/xz") != std::string::npos) xz = pid;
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
    std::string stat = vtest::read_file("/proc/" + std::to_string(xz) + "/stat");
    size_t close = stat.rfind(')');
    ended = stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
    if (!ended) ::usleep(20000);
  }
  EXPECT_TRUE(ended);
}
