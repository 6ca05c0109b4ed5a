// End to end with flash faults injected into the simulator through the
// environment of the built updater: the run fails in stage P and the flash
// is rolled back byte for byte (or, in a group update, left as the failed
// run wrote it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"
#include "platform/flash_sim.h"

namespace {

using updtest::Appliance;
using updtest::Boot;

// A line ending with `text` (the texts lose only their first word).
bool has(const std::vector<std::string> &lines, const std::string &text) {
  for (const auto &l : lines) {
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
      return true;
  }
  return false;
}

TEST(FlashFault, WriteFaultOnTheRamdiskRollsBothPartitionsBack) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  auto before = a.flash();
  // The first write of each of the three attempts fails; the restore's work.
  a.env[VEXA_FLASHSIM_FAULTS_ENV] = "write@/dev/mtd2:1,write@/dev/mtd2:2,write@/dev/mtd2:3";

  updtest::Outcome o = a.run();

  EXPECT_EQ(o.status, 20);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "P:-20");
  EXPECT_TRUE(has(o.syslog, "Finish updating [zImage]"));
  EXPECT_TRUE(has(o.syslog, "fail to patch new binaries!!"));
  EXPECT_FALSE(has(o.syslog, "UPDTRollBack() fail"));
  EXPECT_TRUE(btest::same_flash(a.flash(), before));
  EXPECT_FALSE(a.sb.exists(std::string(Appliance::kUpdateDir) + "/b@ckup"));
}

// A partition that cannot be restored does not stop the others, and the
// saved partitions are kept, the only copy of the old ones.
TEST(FlashFault, RestoreThatFailsKeepsTheSavedPartitions) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  auto before = a.flash();
  a.env[VEXA_FLASHSIM_FAULTS_ENV] = "write@/dev/mtd2:1+";

  updtest::Outcome o = a.run();

  EXPECT_EQ(o.status, 20);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "P:-20");
  EXPECT_TRUE(has(o.syslog, "Try to Recover [/dev/mtd2] 3 counts failed ..."));
  EXPECT_TRUE(has(o.syslog, "Finish recoverying [zImage]"));
  EXPECT_TRUE(has(o.syslog, "1 of 2 partitions not recovered"));
  EXPECT_TRUE(has(o.syslog, "UPDTRollBack() fail"));
  EXPECT_TRUE(has(o.syslog, "the flash is not back to its old contents; the saved partitions "
                            "stay in /volume1/upd@te/b@ckup"));
  auto after = a.flash();
  EXPECT_EQ(after["/dev/mtd1"], before["/dev/mtd1"]);  // restored
  EXPECT_NE(after["/dev/mtd2"], before["/dev/mtd2"]);
  EXPECT_EQ(a.sb.read(std::string(Appliance::kUpdateDir) + "/b@ckup/mtd_rd.gz"), before["/dev/mtd2"]);
}

TEST(FlashFault, GroupUpdateIsNotRolledBack) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  auto before = a.flash();
  a.env[VEXA_FLASHSIM_FAULTS_ENV] = "erase@/dev/mtd1:1+";

  updtest::Outcome o = a.run({"-g"});

  EXPECT_EQ(o.status, 20);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "P:-20");
  EXPECT_FALSE(has(o.syslog, "UPDTRollBack() fail"));
  // Nothing was erased: the partitions hold what they held.
  EXPECT_TRUE(btest::same_flash(a.flash(), before));
}

}  // namespace
