// Archives and volumes beyond 4 GiB. The appliance is 32-bit ARM: a file
// size, a free-space figure in bytes and the progress estimate only come out
// right there with 64-bit file offsets and 64-bit arithmetic. The archive and
// the volume are sparse (a tmpfs of 16 GiB holding sparse files), so the test
// needs neither the disk space nor the time to write gigabytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox/sandbox.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/staging.h"
#include "updater/version.h"
#include "tests/updater/updater_fixture.h"

namespace {

using vtest::logged_exact;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kVolumeKiB = 16 * kGiB / 1024;
constexpr uint64_t kArchiveBytes = 4 * kGiB + 512 * (uint64_t{1} << 20);  // 4.5 GiB
constexpr int64_t kUnpackedKiB = static_cast<int64_t>(5 * kGiB / 1024);   // 5 GiB
const std::string kDir = "/volume1/upd@te";

// Stand-in for "xz -cd < hda1.tgz": unpacks to a sparse 5 GiB file in two
// steps, the second once the updater has reported the first half (C:35, 70%
// of the way through stage C at half the unpacked size). Gives up after two
// minutes, which fails the staging.
constexpr const char *kFakeXz = R"(#!/bin/sh
size=$(stat -L -c %s /proc/self/fd/0)
[ "$1" = -cd ] && [ $# = 1 ] && [ "$size" = 4831838208 ] || exit 2
truncate -s 2560M /proc/self/fd/1 || exit 3
i=0
until grep -q '^C:35:' /tmp/update.progress; do
  i=$((i + 1)); [ $i -lt 1200 ] || exit 4
  sleep 0.1
done
truncate -s 5G /proc/self/fd/1 || exit 3
)";

uint64_t size_of(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

class LargeArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    updtest::mount_tmpfs(sb, "/volume1", kVolumeKiB);
    sb.write("/usr/bin/xz", kFakeXz, 0755);
    sb.enter();
    ASSERT_EQ(std::system(("mkdir -p " + kDir + " && truncate -s " +
                           std::to_string(kArchiveBytes) + " " + kDir + "/hda1.tgz")
                              .c_str()),
              0);
    ASSERT_EQ(size_of(kDir + "/hda1.tgz"), kArchiveBytes);
    std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s", kDir.c_str());
    std::snprintf(gszVolume, sizeof gszVolume, "/volume1");
    avail_ = updtest::avail_kib(sb, "/volume1");
    ASSERT_GT(avail_ * 1024, 8 * kGiB);
    sb.clear_syslog();
  }

  vtest::Sandbox sb;
  uint64_t avail_ = 0;
};

TEST_F(LargeArchive, UnpacksBeyondFourGiBWithItsProgress) {
  UPDT_VERSION v{};
  v.extractSize = kUnpackedKiB;
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged_exact(sb, "Decompress hda1.tgz to VexaUpgrade.tar"));
  EXPECT_EQ(size_of("/volume1/VexaUpgrade.tar"), 5 * kGiB);
  EXPECT_EQ(sb.read(UPDT_PROGRESS_FILE).substr(0, 5), "C:70:");
}

TEST_F(LargeArchive, MovesTheArchiveWhenTheVolumeCannotTakeItUnpacked) {
  UPDT_VERSION v{};
  v.extractSize = static_cast<int64_t>(avail_) - 10240 + 1;
  ASSERT_EQ(UPDTStageSystemArchive(&v, 0), 0);
  EXPECT_TRUE(logged_exact(sb, "Require " + std::to_string(avail_ + 1) + " KB > free space " +
                             std::to_string(avail_) + " KB"));
  EXPECT_TRUE(logged_exact(sb, "Move hda1.tgz to VexaUpgrade.tar.gz"));
  EXPECT_EQ(size_of("/volume1/VexaUpgrade.tar.gz"), kArchiveBytes);
  EXPECT_FALSE(sb.exists(kDir + "/hda1.tgz"));
}

TEST_F(LargeArchive, PackageSpaceIsCountedBeyondFourGiB) {
  // Twice the package size must be free: 6 GiB of 16 fit, 18 GiB do not.
  EXPECT_EQ(CheckPackageSize(static_cast<int64_t>(3 * kGiB / 1024)), 1);
  EXPECT_FALSE(sb.exists(UPDT_MESSAGE_FILE));
  EXPECT_EQ(CheckPackageSize(static_cast<int64_t>(9 * kGiB / 1024)), 0);
  EXPECT_EQ(sb.read(UPDT_MESSAGE_FILE),
            "extramsg=\"Insufficient capacity for update. Please make sure the volume has at "
            "least 18433.00 MB available.\"\n");
}

}  // namespace
