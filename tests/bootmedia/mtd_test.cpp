// The MTD library on simulated devices: FIS directory reading and requests.
#include "bootmedia/mtd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "platform/flash_sim.h"
#include "sandbox/sandbox.h"

using namespace btest;

namespace {

// Each test enters a fresh sandbox and clears the fault variable, so the faults set in
// RequestFailuresAreLoggedWithDeviceAndErrno never carry over to a later test.
class Mtd : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.enter();
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  }
  // A FIS directory device holding `n` entries, then `tail` bytes.
  void make_dir(const char *dev, int n, const std::string &tail) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      // Entry i covers one erase block starting at i * kBlock, so the entries lie side by side.
      FlashPart p{"part" + std::to_string(i), "", static_cast<uint32_t>(i) * kBlock, kBlock, 10};
      VEXA_FIS_DESC d = fis_entry(p);
      bytes.append(reinterpret_cast<const char *>(&d), sizeof d);
    }
    write_file(dev, bytes + tail);
  }
  vtest::Sandbox sb_;
};

TEST_F(Mtd, CountingThenCopyingTheDirectory) {
  // With three entries of 256 bytes each, the erased tail fills the device to exactly one erase
  // block after the last entry.
  make_dir("/dev/mtd7", 3, std::string(kBlock - 3 * 256, '\xFF'));
  int bytes = -1;
  // A null buffer with length 0 only asks for the entry count and the byte size the entries need.
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes), 3);
  EXPECT_EQ(bytes, 3 * 256);
  std::vector<VEXA_FIS_DESC> entries(3);
  int copied = 0;
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes, &copied), 3);
  EXPECT_EQ(copied, bytes);
  EXPECT_STREQ(entries[2].name, "part2");
  EXPECT_EQ(entries[2].flash_base, 2 * kBlock);

  // A buffer one entry short fails with a log line; no partial copy is expected to succeed.
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes - 256, &copied), -1);
  EXPECT_TRUE(logged_ending(sb_, "): not enough memory"));
}

TEST_F(Mtd, DirectoryEdges) {
  int bytes = -1;
  make_dir("/dev/mtd7", 0, std::string(kBlock, '\xFF'));
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes), 0);
  EXPECT_EQ(bytes, 0);

  // Two whole entries plus 100 bytes: reading the third entry comes up short, and the log reports
  // errno 0.
  make_dir("/dev/mtd7", 2, std::string(100, '\xFF'));  // ends inside the third entry
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes), -1);
  EXPECT_TRUE(logged_ending(sb_, "): failed to read from /dev/mtd7(errno = 0)"));

  VEXA_FIS_DESC one;
  // A buffer without a size, a size without a buffer, and a null device each fail.
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", &one, 0, &bytes), -1);
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd7", nullptr, 256, &bytes), -1);
  EXPECT_EQ(VEXAMTDGetPartitionInfo(nullptr, nullptr, 0, &bytes), -1);
  EXPECT_EQ(VEXAMTDGetPartitionInfo("/dev/mtd9", nullptr, 0, &bytes), -1);
  EXPECT_TRUE(logged_ending(sb_, "): fail to open mtd device, errno = 2"));
}

TEST_F(Mtd, DeviceInfoNeedsA32ByteBuffer) {
  mtd_info_user info;
  // No device exists: a short buffer fails before anything is opened.
  EXPECT_EQ(VEXAMTDGetDeviceInfo("/dev/mtd1", &info, 31), -1);
  EXPECT_FALSE(logged_ending(sb_, "fail to open mtd device, errno = 2"));
  EXPECT_TRUE(logged_ending(sb_, "): parameter error"));
  // The simulated device reports the file's length as its size and kBlock as its erase size.
  write_file("/dev/mtd1", std::string(3 * kBlock, 'x'));
  ASSERT_EQ(VEXAMTDGetDeviceInfo("/dev/mtd1", &info, sizeof info), 0);
  EXPECT_EQ(info.size, 3 * kBlock);
  EXPECT_EQ(info.erasesize, kBlock);
}

TEST_F(Mtd, RequestFailuresAreLoggedWithDeviceAndErrno) {
  write_file("/dev/mtd1", std::string(kBlock, 'x'));
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "erase:1,lock:1,resize:1,fis:1,getinfo@/dev/mtd2:1", 1);
  write_file("/dev/mtd2", std::string(kBlock, 'x'));
  EXPECT_EQ(VEXAMTDErasePartition("/dev/mtd1"), -1);
  EXPECT_TRUE(logged_ending(sb_, "Could not erase MTD device: /dev/mtd1, errno = 5"));
  EXPECT_EQ(VEXAMTDLockPartition("/dev/mtd1"), -1);
  EXPECT_TRUE(logged_ending(sb_, "Could not lock/unlock MTD device: /dev/mtd1, errno = 5"));
  EXPECT_EQ(VEXAMTDModifyPartitionSize("/dev/mtd1", 0, 2 * kBlock), -1);
  EXPECT_TRUE(logged_ending(sb_, "Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 5"));
  VEXA_MTD_FIS_ENTRY e;
  // The 16-byte name field keeps only the first 15 characters and ends them with a NUL.
  VEXAMTDFillFISEntry(&e, "a name of more than fifteen", 1, 2, 3);
  EXPECT_EQ(std::string(e.name, sizeof e.name), std::string("a name of more \0", 16));
  EXPECT_EQ(VEXAMTDModifyFISEntry("/dev/mtd1", &e), -1);
  EXPECT_TRUE(logged_ending(sb_,
                     "VEXAMTDModifyFISEntry: Failed to set the mtd info of /dev/mtd1 by ioctl, "
                     "errno = 5"));
  // Unlock on /dev/mtd2 already fails when it reads the device info, so the log names that step.
  EXPECT_EQ(VEXAMTDUnlockPartition("/dev/mtd2"), -1);
  EXPECT_TRUE(logged_ending(sb_, "): Could not get MTD device info for /dev/mtd2, errno = 5"));
  EXPECT_EQ(VEXAMTDErasePartition("/dev/nothing"), -1);
  EXPECT_TRUE(logged_ending(sb_, "): fail to open mtd device /dev/nothing, errno = 2"));
  // A null device path only has to fail; no log line is checked for it.
  EXPECT_EQ(VEXAMTDErasePartition(nullptr), -1);
}

}  // namespace
