// End to end with flash faults injected into the simulator through the
// environment of the built updater: the run fails in stage P and the flash
// is rolled back byte for byte (or, in a group update, left as the failed
// run wrote it).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"
#include "platform/flash_sim.h"
#include "sandbox/logged.h"

namespace {

using vtest::logged_ending;

using updtest::Appliance;
using updtest::Boot;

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
  EXPECT_TRUE(logged_ending(o.syslog, "Finish updating [zImage]"));
  EXPECT_TRUE(logged_ending(o.syslog, "fail to patch new binaries!!"));
  EXPECT_FALSE(logged_ending(o.syslog, "UPDTRollBack() fail"));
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
  EXPECT_TRUE(logged_ending(o.syslog, "Try to Recover [/dev/mtd2] 3 counts failed ..."));
  EXPECT_TRUE(logged_ending(o.syslog, "Finish recoverying [zImage]"));
  EXPECT_TRUE(logged_ending(o.syslog, "1 of 2 partitions not recovered"));
  EXPECT_TRUE(logged_ending(o.syslog, "UPDTRollBack() fail"));
  EXPECT_TRUE(logged_ending(o.syslog, "the flash is not back to its old contents; the saved partitions "
                            "stay in /volume1/upd@te/b@ckup"));
  auto after = a.flash();
  EXPECT_EQ(after["/dev/mtd1"], before["/dev/mtd1"]);  // restored
  EXPECT_NE(after["/dev/mtd2"], before["/dev/mtd2"]);
  EXPECT_EQ(a.sb.read(std::string(Appliance::kUpdateDir) + "/b@ckup/mtd_rd.gz"), before["/dev/mtd2"]);
}

// A rollback that fails reports what the flash holds. When every restore
// attempt failed before its erase (a lasting resize or unlock fault), no row
// was changed: the flash holds the new images as written and verified, and
// the run says so instead of leaving it for a half-restored flash. When some
// rows were put back or changed, it is neither old nor new.
TEST(FlashFault, FailedRollbackReportsWhatTheFlashHolds) {
  struct Case {
    const char *rule;
    bool programmed;  // the flash as a successful programming leaves it
    bool flash_new;   // the run says so
  };
  const Case cases[] = {
      {"resize:3+", true, true},  // the programming's two resizes pass
      {"unlock:3+", true, true},
      {"resize@/dev/mtd1:2+", false, false},  // rd.gz is put back, zImage stays new
      // The simulator fails an erase before it clears anything; a chip may
      // have cleared part of the partition: never said to be new.
      {"erase:3+", true, false},
  };
  std::map<std::string, std::string> programmed;
  {
    Appliance good(Boot::kStandardFlash);
    good.add_update(updtest::newer_update());
    ASSERT_EQ(good.run().status, 0);
    programmed = good.flash();
  }
  const std::string message =
      "The rollback changed nothing: the flash holds the new images, complete and verified.";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rule);
    Appliance a(Boot::kStandardFlash);
    a.add_update(updtest::newer_update());
    a.sb.write(std::string(Appliance::kUpdateDir) + "/hda1.tgz", "not an xz archive");
    const auto before = a.flash();
    a.env[VEXA_FLASHSIM_FAULTS_ENV] = c.rule;

    updtest::Outcome o = a.run();

    EXPECT_EQ(o.status, 26);
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), "C:-26");
    EXPECT_TRUE(logged_ending(o.syslog, "UPDTRollBack() fail"));
    const auto after = a.flash();
    EXPECT_FALSE(btest::same_flash(after, before));
    EXPECT_EQ(static_cast<bool>(btest::same_flash(after, programmed)), c.programmed);
    EXPECT_EQ(logged_ending(o.syslog, message), c.flash_new);
    EXPECT_EQ(o.updateLog.find(message) != std::string::npos, c.flash_new) << o.updateLog;
    const std::string history = a.sb.read("/var/log/vexaupdate.history");
    EXPECT_NE(history.find(c.flash_new ? "\tflash-new\t26\t" : "\tfailed\t26\t"), std::string::npos)
        << history;
    // The saved partitions stay either way: the only copy of the old ones.
    EXPECT_EQ(a.sb.read(std::string(Appliance::kUpdateDir) + "/b@ckup/mtd_zImage"), before.at("/dev/mtd1"));
  }
}

// A group update saves nothing and rolls nothing back: a fault after the
// kernel partition was written leaves the new kernel in place and the
// ramdisk partition as it was, and the run says so.
TEST(FlashFault, GroupUpdateIsNotRolledBack) {
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  auto before = a.flash();
  // Every erase of the ramdisk partition fails, after the kernel's was written.
  a.env[VEXA_FLASHSIM_FAULTS_ENV] = "erase@/dev/mtd2:1+";

  updtest::Outcome o = a.run({"-g"});

  EXPECT_EQ(o.status, 20);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_EQ(o.progress.back(), "P:-20");
  EXPECT_TRUE(logged_ending(o.syslog, "Finish updating [zImage]"));
  EXPECT_TRUE(logged_ending(o.syslog, "Try to Update [/dev/mtd2] 3 counts failed ..."));
  EXPECT_TRUE(logged_ending(o.syslog, "fail to patch new binaries!!"));
  for (const std::string &l : o.syslog) {
    EXPECT_EQ(l.find("Recover"), std::string::npos) << l;
    EXPECT_EQ(l.find("UPDTRollBack"), std::string::npos) << l;
  }
  auto after = a.flash();
  // The new kernel stays, with its directory entry; the ramdisk partition and
  // every other one hold what they held.
  const std::string &kernel = a.images.at("zImage");
  EXPECT_TRUE(btest::same_bytes(after["/dev/mtd1"].substr(0, kernel.size()), kernel));
  EXPECT_EQ(after["/dev/mtd1"].substr(kernel.size()),
            std::string(after["/dev/mtd1"].size() - kernel.size(), '\xFF'));
  for (const auto &[dev, bytes] : before) {
    if (dev == "/dev/mtd1" || dev == "/dev/mtd7") continue;
    EXPECT_TRUE(btest::same_bytes(after[dev], bytes)) << dev;
  }
  // The directory: the kernel's entry (the second) holds the new length, the
  // others are as they were.
  constexpr size_t E = sizeof(VEXA_FIS_DESC);
  const std::string &dir = after["/dev/mtd7"], &old_dir = before["/dev/mtd7"];
  ASSERT_EQ(dir.size(), old_dir.size());
  VEXA_FIS_DESC entry;
  std::memcpy(&entry, dir.data() + E, E);
  EXPECT_EQ(std::string(entry.name), "zImage");
  EXPECT_EQ(entry.data_length, kernel.size());
  EXPECT_EQ(dir.substr(0, E), old_dir.substr(0, E));
  EXPECT_EQ(dir.substr(2 * E), old_dir.substr(2 * E));
  EXPECT_FALSE(a.sb.exists(std::string(Appliance::kUpdateDir) + "/b@ckup"));
}

}  // namespace
