// End to end: the built updater run from its update directory on a simulated
// appliance, as the web administration starts it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"
#include "sandbox/logged.h"

namespace {

using vtest::logged_exact;

using updtest::Appliance;
using updtest::Boot;
using updtest::ext2_cat;
using updtest::BufferCall;
using updtest::Outcome;

constexpr const char *kDir = Appliance::kUpdateDir;
const std::string kUpgradeLine = "Upgrade from version 4.0.1.2198 to version 4.1.2.2300\n";
const std::string kDone = "Congratulation!! The update has been completed!!\n";

int count(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (const auto &l : lines) n += l == text;
  return n;
}

// The reports must hold `anchors` in order, and may hold between them only
// the intermediate reports of the boot-media engine (stage P) and the
// decompression estimates (stage C, never decreasing, at most 70).
void expect_progress(const Outcome &o, const std::vector<std::string> &anchors) {
  SCOPED_TRACE(::testing::PrintToString(o.progress));
  size_t k = 0;
  int lastEstimate = 0;
  for (const std::string &r : o.progress) {
    if (k < anchors.size() && r == anchors[k]) {
      ++k;
      continue;
    }
    ASSERT_LT(k, anchors.size()) << "report after the last one: " << r;
    int value = std::atoi(r.c_str() + 2);
    if (r[0] == 'C') {
      EXPECT_GE(value, lastEstimate) << r;
      EXPECT_LE(value, 70) << r;
      lastEstimate = value;
    } else {
      EXPECT_EQ(r[0], 'P') << r;
      EXPECT_GE(value, 0) << r;
      EXPECT_LE(value, 100) << r;
    }
  }
  EXPECT_EQ(k, anchors.size());
}

// What a successful run leaves on the data volume and in the update directory.
void expect_staged(Appliance &a) {
  EXPECT_TRUE(btest::same_bytes(a.sb.read("/volume1/VexaUpgrade.tar"), a.tar()));
  EXPECT_EQ(a.sb.read("/volume1/VexaUpgradePackages/pkg1.spk"), "package one");
  EXPECT_EQ(a.sb.read("/volume1/VexaUpgradeIndexdb.tgz"), "index database");
  EXPECT_TRUE(a.sb.exists(std::string(kDir) + "/hda1.tgz"));  // decompressed, not moved
  EXPECT_FALSE(a.sb.exists(std::string(kDir) + "/packages"));
  EXPECT_FALSE(a.sb.exists(std::string(kDir) + "/b@ckup"));
  // The new boot files kept in the installed system for system migration.
  EXPECT_EQ(ext2_cat(a.system_disk(), "/.vexa/patch/zImage"), a.images.at("zImage"));
  EXPECT_EQ(ext2_cat(a.system_disk(), "/.vexa/patch/VERSION"),
            a.sb.read(std::string(kDir) + "/VERSION"));
}

void flash_update(Boot boot, const std::string &mtdLine) {
  Appliance a(boot);
  a.add_update(updtest::newer_update());
  a.sb.write(std::string(kDir) + "/uboot_do_upd.sh", "touch /tmp/hook.ran\nexit 1\n");
  auto before = a.flash();
  Outcome o = a.run();

  EXPECT_EQ(o.status, 0);
  expect_progress(o, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:20", "P:60", "P:100", "C:0",
                      "C:70", "C:100", "R:0", "R:0"});
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kUpgradeLine + kDone);
  EXPECT_TRUE(logged_exact(o.syslog, mtdLine));
  EXPECT_TRUE(logged_exact(o.syslog, "Decompress hda1.tgz to VexaUpgrade.tar"));
  EXPECT_EQ(count(o.syslog, "fail to malloc mtd driver buffer, error = 38, Function not implemented"), 2);
  EXPECT_TRUE(a.sb.exists("/tmp/hook.ran"));  // the hook ran; its exit status does not count

  auto after = a.flash();
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd1"].substr(0, a.images["zImage"].size()),
                                a.images["zImage"]));
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd2"].substr(0, a.images["rd.bin"].size()),
                                a.images["rd.bin"]));
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd0"], before["/dev/mtd0"]));
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd3"], before["/dev/mtd3"]));
  expect_staged(a);
}

TEST(UpdateRun, StandardFlashUpdate) {
  flash_update(Boot::kStandardFlash, "This is not junior, gszDevMtdPartition=[/dev/mtd7]");
}

TEST(UpdateRun, JuniorFlashUpdate) {
  flash_update(Boot::kJuniorFlash, "This is junior, gszDevMtdPartition=[/dev/mtd5]");
}

TEST(UpdateRun, BootPartitionUpdate) {
  Appliance a(Boot::kBootPartition);
  a.add_update(updtest::newer_update());
  Outcome o = a.run();

  EXPECT_EQ(o.status, 0);
  expect_progress(o, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:30", "P:40", "P:60", "P:70",
                      "P:80", "P:100", "C:0", "C:70", "C:100", "R:0", "R:0"});
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kUpgradeLine + kDone);
  EXPECT_TRUE(logged_exact(o.syslog, "The VexaBoot partitions exist."));
  std::string image = a.sb.host_path("/var/lib/images/vexaboot2.img");
  EXPECT_EQ(ext2_cat(image, "/zImage"), a.images["zImage"]);
  EXPECT_EQ(ext2_cat(image, "/rd.bin"), a.images["rd.bin"]);
  EXPECT_EQ(a.sb.read("/volume1/vexab@ckup/zImage"), btest::pattern(300000, 1));
  expect_staged(a);
}

TEST(UpdateRun, BootPartitionInstallFailureRestoresTheImages) {
  Appliance a(Boot::kBootPartition);
  a.add_update(updtest::newer_update());
  // rd.bin (listed, as it must be) does not fit on the 16 MiB boot
  // partition: installing it fails after zImage was copied.
  a.sb.write(std::string(kDir) + "/rd.bin", btest::pattern(20 << 20, 12));
  a.sb.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/bin/vexacksum");
  ASSERT_EQ(a.sb.run({"vexacksum", kDir, "zImage", "rd.bin"}).status, 0);
  Outcome o = a.run();

  EXPECT_EQ(o.status, 16);
  expect_progress(o, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:30", "P:40", "P:-16"});
  EXPECT_TRUE(logged_exact(o.syslog, "failed to install images"));
  std::string image = a.sb.host_path("/var/lib/images/vexaboot2.img");
  EXPECT_EQ(ext2_cat(image, "/zImage"), btest::pattern(300000, 1));
  EXPECT_EQ(ext2_cat(image, "/rd.bin"), btest::pattern(500000, 2));
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
  // The images are back: the history says so.
  const std::string history = a.sb.read("/var/log/vexaupdate.history");
  EXPECT_NE(history.find("\t4.0-2198\t4.1-2300\trolled-back\t16\t-\n"), std::string::npos)
      << history;
}

TEST(UpdateRun, BootPartitionVerifyFailure) {
  Appliance a(Boot::kBootPartition);
  a.add_update(updtest::newer_update());
  // The update also carries "zImage.old", listed as it must be (the update's
  // list verifies): the grep step copies its line into the boot partition's
  // list too, and the boot partition, which does not get that file, fails
  // verification after the images were installed.
  a.sb.write(std::string(kDir) + "/zImage.old", "an older kernel");
  a.sb.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/bin/vexacksum");
  ASSERT_EQ(a.sb.run({"vexacksum", kDir, "zImage", "zImage.old", "rd.bin"}).status, 0);
  Outcome o = a.run();

  EXPECT_EQ(o.status, 21);
  expect_progress(o, {"A:0", "A:10", "A:100", "P:0", "P:10", "P:30", "P:40", "P:60", "P:-21"});
  EXPECT_TRUE(logged_exact(o.syslog, "failed to verify images"));
  EXPECT_FALSE(logged_exact(o.syslog, "UPDTRollBack() fail"));
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kUpgradeLine +
                             "Failed to accomplish the update! (errno = 21)\n");
  // Rolled back: the saved images and the partition's own list are back,
  // byte for byte; the new images that failed verification are gone.
  std::string image = a.sb.host_path("/var/lib/images/vexaboot2.img");
  for (const char *file : {"/zImage", "/rd.bin", "/checksum.vexa"}) {
    EXPECT_EQ(ext2_cat(image, file), a.sb.read(std::string("/var/lib/bootpart") + file)) << file;
  }
}

TEST(UpdateRun, StagingFailureRollsTheFlashBack) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  // -x decompresses whatever the space: leave room for the flash backups but
  // not for the unpacked archive.
  auto before = a.flash();
  uint64_t backups = 0;
  for (const auto &[dev, bytes] : before) backups += bytes.size();
  uint64_t keep = backups / 1024 + a.tar().size() / 1024 / 2 + 64;
  uint64_t avail = updtest::avail_kib(a.sb, "/volume1");
  ASSERT_GT(avail, keep);
  updtest::fill(a.sb, "/volume1/filler", (avail - keep) * 1024);

  Outcome o = a.run({"-x"});

  EXPECT_EQ(o.status, 26);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "C:-26");
  EXPECT_TRUE(logged_exact(o.syslog, "Fail to move/extract hda1 and packages!!"));
  EXPECT_TRUE(logged_exact(o.syslog, "Failed to accomplish the update! (errno = 26)"));
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kUpgradeLine +
                             "Failed to accomplish the update! (errno = 26)\n");
  EXPECT_TRUE(btest::same_flash(a.flash(), before));
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgradePackages"));
  EXPECT_FALSE(a.sb.exists(std::string(kDir) + "/b@ckup"));
}

// A zstd system archive is staged by the running system's zstd; on a system
// without one it is refused before anything is written, not after the
// flash was rewritten.
TEST(UpdateRun, ZstdArchiveNeedsTheRunningSystemsZstd) {
  for (bool has_zstd : {true, false}) {
    SCOPED_TRACE(has_zstd ? "with zstd" : "without zstd");
    Appliance a(Boot::kStandardFlash);
    a.add_update(updtest::newer_update());
    const std::string cmd = "zstd -q -f -o '" + a.sb.host_path(std::string(kDir) + "/hda1.tgz") +
                            "' '" + a.sb.host_path("/var/lib/hda1.tar") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    if (!has_zstd) {
      ASSERT_EQ(::unlink(a.sb.host_path("/usr/bin/zstd").c_str()), 0);
    }
    auto before = a.flash();

    Outcome o = a.run({"-x"});

    if (has_zstd) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(a.sb.read("/volume1/VexaUpgrade.tar"), a.tar());
      continue;
    }
    EXPECT_EQ(o.status, 26);
    EXPECT_TRUE(logged_exact(o.syslog, "the system archive needs /usr/bin/zstd, which this system "
                                       "does not have; nothing is written"));
    EXPECT_TRUE(btest::same_flash(a.flash(), before));
    EXPECT_FALSE(a.sb.exists(std::string(kDir) + "/b@ckup"));
    EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
  }
}

TEST(UpdateRun, ReinstallOnBootPartition) {
  Appliance a(Boot::kBootPartition);
  a.add_update(updtest::newer_update());
  // Not needed to re-install (a list that is there must verify, on every run).
  ASSERT_EQ(::unlink(a.sb.host_path(std::string(kDir) + "/checksum.vexa").c_str()), 0);
  Outcome o = a.run({"-r", "/volume1"});

  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.progress, (std::vector<std::string>{"A:0", "A:10", "P:0", "P:10", "P:30", "P:40",
                                                  "P:60", "P:70", "P:80", "P:100", "C:0", "C:100",
                                                  "R:0", "R:0"}));
  std::string image = a.sb.host_path("/var/lib/images/vexaboot2.img");
  EXPECT_EQ(ext2_cat(image, "/zImage"), a.images["zImage"]);
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar.gz"));
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kDone);
}

TEST(UpdateRun, GroupUpdateSkipsChecksBackupsAndStaging) {
  Appliance a(Boot::kStandardFlash);
  updtest::Version same;  // the same build would be refused by the analysis
  a.add_update(same);
  Outcome o = a.run({"-g"});

  EXPECT_EQ(o.status, 0);
  expect_progress(o, {"A:0", "A:10", "P:0", "P:10", "P:20", "P:60", "P:100", "C:0", "C:100",
                      "R:0", "R:0"});
  EXPECT_TRUE(a.sb.exists(std::string(kDir) + "/packages"));
  EXPECT_FALSE(a.sb.exists("/volume1/VexaUpgrade.tar"));
  auto after = a.flash();
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd1"].substr(0, a.images["zImage"].size()),
                                a.images["zImage"]));
}

TEST(UpdateRun, BufferReservationFailure) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  auto before = a.flash();
  Outcome o = a.run({}, BufferCall{EIO, 1});

  EXPECT_EQ(o.status, 23);
  EXPECT_EQ(o.progress, (std::vector<std::string>{"A:0", "A:10", "A:100", "A:-23"}));
  EXPECT_EQ(o.message, "extramsg=\"Please reboot the system and upgrade immediately.\"\n");
  EXPECT_TRUE(logged_exact(o.syslog, "fail to malloc mtd driver buffer, error = 5, Input/output error"));
  // The release is still attempted; this kernel does not know the call.
  EXPECT_TRUE(logged_exact(o.syslog, "fail to malloc mtd driver buffer, error = 38, Function not implemented"));
  EXPECT_TRUE(btest::same_flash(a.flash(), before));
}

TEST(UpdateRun, BufferReleaseFailureAfterSuccess) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  Outcome o = a.run({}, BufferCall{EPERM, 0});

  EXPECT_EQ(o.status, 23);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "R:-23");
  EXPECT_EQ(o.message, "extramsg=\"Please reboot the system and upgrade immediately.\"\n");
  EXPECT_EQ(o.updateLog, "Start of the update...\n" + kUpgradeLine + kDone +
                             "Failed to accomplish the update! (errno = 23)\n");
}

TEST(UpdateRun, KernelWithTheBufferCall) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  Outcome o = a.run({}, BufferCall{0, -1});
  EXPECT_EQ(o.status, 0);
  for (const auto &l : o.syslog) EXPECT_EQ(l.find("fail to malloc mtd driver buffer"), std::string::npos);
  EXPECT_EQ(o.message, "");
}

}  // namespace
