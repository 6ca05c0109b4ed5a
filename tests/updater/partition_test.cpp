// System-partition capacity: the partition-table tool, the resizable-partition
// rule and the RAID device size.
#include <gtest/gtest.h>

#include <string>

#include "sandbox/sandbox.h"
#include "updater/version.h"
#include "tests/updater/updater_fixture.h"

namespace {

using vtest::logged_exact;
using updtest::Partition;

// System-partition checks run against the sandbox's appliance tools, with /dev/hda written as a
// partition table, or with /dev/md0 attached as a loop device on a RAID install.
// RCPartitionConfigs reads one partition's start, size and type from an sfdisk line. The size
// checks take a required size in KB and pass only while that size plus this reserve fits the
// capacity.
constexpr int64_t kReserveKB = 10240;

// A non-RAID appliance whose disk /dev/hda holds the given partition table.
void non_raid(vtest::Sandbox &sb, const Partition (&parts)[4]) {
  // The last argument of write_installed is false here and true in the md0 tests, and here the
  // size checks go to the partitions of /dev/hda.
  sb.install_appliance_tools();
  updtest::write_installed(sb, {}, "", false);
  sb.write("/dev/hda", updtest::partition_table(parts));
}

TEST(PartitionTable, ReadsStartSizeAndType) {
  vtest::Sandbox sb;
  non_raid(sb, {{256, 530082, 0xfd}, {}, {1333332, 4000, 0x83}, {}});
  sb.enter();
  uint64_t start = 0;
  int type = 0;
  // The disk is taken either as a full path or as a bare name. The return value is the partition's
  // size, and start and type come from the same line.
  EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &type), 530082);
  EXPECT_EQ(start, 256u);
  EXPECT_EQ(type, 0xfd);
  EXPECT_EQ(RCPartitionConfigs(3, "hda", &start, &type), 4000);
  EXPECT_EQ(start, 1333332u);
  EXPECT_EQ(type, 0x83);
  EXPECT_EQ(RCPartitionConfigs(2, "hda", &start, &type), -1);  // empty entry: no line
  // Partition numbers start at 1, and a null or unknown disk also gives -1.
  EXPECT_EQ(RCPartitionConfigs(0, "hda", &start, &type), -1);
  EXPECT_EQ(RCPartitionConfigs(1, nullptr, &start, &type), -1);
  EXPECT_EQ(RCPartitionConfigs(1, "nodisk", &start, &type), -1);
}

TEST(PartitionTable, LineMustCarryFiveFields) {
  struct Case {
    const char *line;
    int64_t size;
  };
  const Case cases[] = {
      {"/dev/hda1 256 530337 530082 fd Linux raid autodetect\n", 530082},
      {"/dev/hda1\t256\t530337\t530082\tfd\tLinux\n", 530082},
      {"  /dev/hda1   256 530337 530082 fd  x\n", 530082},
      {"/dev/hda1 256 530337 530082\n", -1},
      {"/dev/hda1 256 530337 530082 fd\n", -1},  // the type must be followed by a blank
      {"\n", -1},
  };
  vtest::Sandbox sb;
  sb.enter();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    sb.write("/tmp/line", c.line);
    // The script takes the place of sfdisk and prints the stored line, so RCPartitionConfigs
    // parses exactly that text. Blanks or tabs of any count separate the fields, and fewer than
    // five fields give -1.
    sb.write("/sbin/sfdisk", "#!/bin/sh\ncat /tmp/line\n", 0755);
    uint64_t start = 0;
    int type = 0;
    EXPECT_EQ(RCPartitionConfigs(1, "hda", &start, &type), c.size);
    if (c.size > 0) {
      EXPECT_EQ(start, 256u);
      EXPECT_EQ(type, 0xfd);
    }
  }
}

TEST(SystemPartition, NonRaidCapacity) {
  struct Case {
    const char *name;
    uint32_t sectors, thirdStart;
    int64_t capacityKB;
    bool resizable;
  };
  // In these cases, 530082 or 273042 sectors with the third partition starting at 1333332 or later
  // count as resizable, with a fixed 361431 KB capacity. Otherwise the capacity is the sector
  // count halved, e.g. 530080 sectors give 265040 KB.
  const Case cases[] = {
      {"resizable 530082", 530082, 1333332, 361431, true},
      {"resizable 273042", 273042, 1400000, 361431, true},
      {"third partition one sector early", 530082, 1333331, 530082 / 2, false},
      {"other size", 530080, 1333332, 530080 / 2, false},
  };
  vtest::Sandbox sb;
  sb.install_appliance_tools();
  updtest::write_installed(sb, {}, "", false);
  sb.enter();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sb.write("/dev/hda", updtest::partition_table({{256, c.sectors, 0x83}, {}, {c.thirdStart, 8, 0x83}, {}}));
    sb.clear_syslog();
    EXPECT_EQ(UPDTIsSystemPartitionResizable(c.sectors), c.resizable ? 1 : 0);
    EXPECT_EQ(logged_exact(sb, "System Partition is not resizeable. (1333331)"), c.thirdStart == 1333331);
    // The largest passing requirement is the capacity minus 10240 KB. One KB more fails, and the
    // log sets the capacity against the requirement plus the reserve.
    EXPECT_EQ(UPDTCheckSystemPartitionSize(c.capacityKB - kReserveKB), 1);
    sb.clear_syslog();
    EXPECT_EQ(UPDTCheckSystemPartitionSize(c.capacityKB - kReserveKB + 1), 0);
    EXPECT_TRUE(logged_exact(sb, "System Partition is not sufficient. (" + std::to_string(c.capacityKB) +
                               " < " + std::to_string(c.capacityKB + 1) + ")"));
  }
}

TEST(SystemPartition, NoPartitionTable) {
  vtest::Sandbox sb;
  sb.install_appliance_tools();
  updtest::write_installed(sb, {}, "", false);
  sb.enter();
  // Without a partition table both checks fail and log the partition they could not read.
  EXPECT_EQ(UPDTCheckSystemPartitionSize(0), 0);
  EXPECT_TRUE(logged_exact(sb, "RCPartitionConfigs(/dev/hda1) failed"));
  EXPECT_EQ(UPDTIsSystemPartitionResizable(530082), 0);
  EXPECT_TRUE(logged_exact(sb, "RCPartitionConfigs(/dev/hda3) failed"));
}

TEST(SystemPartition, RaidCapacityIsTheSizeOfMd0) {
  vtest::Sandbox sb;
  sb.install_appliance_tools();
  updtest::write_installed(sb, {}, "", true);
  std::string image = updtest::make_image(sb, "/tmp/md0.img", 64u << 20);
  sb.attach_loop(image, "/dev/md0");
  sb.enter();
  EXPECT_STREQ(UPDTSystemDevicePath(), "/dev/md0");
  // On RAID the capacity is the size of /dev/md0 in KB. 64 MiB gives 65536, so 55296 passes and
  // 55297 fails.
  EXPECT_EQ(UPDTCheckSystemPartitionSize(65536 - kReserveKB), 1);
  EXPECT_EQ(UPDTCheckSystemPartitionSize(65536 - kReserveKB + 1), 0);
  EXPECT_TRUE(logged_exact(sb, "System Partition is not sufficient. (65536 < 65537)"));
}

TEST(SystemPartition, RaidWithoutMd0) {
  vtest::Sandbox sb;
  sb.install_appliance_tools();
  updtest::write_installed(sb, {}, "", true);
  sb.enter();
  EXPECT_EQ(UPDTCheckSystemPartitionSize(0), 0);
  EXPECT_TRUE(logged_exact(sb, "Failed to open [/dev/md0]"));
}

}  // namespace
