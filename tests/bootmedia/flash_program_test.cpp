// Programming simulated NOR flash from the plan, with faults and rollback.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "tests/bootmedia/flash_fixture.h"
#include "platform/flash_sim.h"
#include "sandbox/sandbox.h"

using namespace btest;

namespace {

class FlashProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.install_appliance_tools();
    sb_.enter();
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  }

  // Fresh flash, plan and backups for an update carrying `images`.
  void prepare(bool junior, const std::map<std::string, std::string> &images,
               const std::string &update_dir = kUpdateDir) {
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
    layout_ = junior ? junior_layout() : standard_layout();
    make_flash(layout_);
    vtest::set_update_dir(update_dir);
    UPDTSelectPatchInfo(0, junior);
    ASSERT_EQ(::system(("rm -rf /volume1/*; mkdir -p " + vexa_quote(update_dir)).c_str()), 0);
    for (const auto &[name, data] : images) write_file(update_dir + "/" + name, data);
    ASSERT_EQ(::chdir(update_dir.c_str()), 0);
    old_ = read_fis(vtest::flash_device());
    before_ = snapshot(layout_);
    ASSERT_EQ(UPDTInitPatchInfo(old_.data(), count()), 0);
    ASSERT_EQ(UPDTBackupOldPartition(old_.data(), count()), 0);
    sb_.clear_syslog();
  }

  static std::string vexa_quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  int count() const { return static_cast<int>(old_.size()); }

  // The FIS directory partition as it must be after rewriting the entries in `changed`.
  std::string fis_with(const std::map<std::string, VEXA_MTD_FIS_ENTRY> &changed) const {
    const FlashPart &fis = layout_.back();
    std::string bytes = before_.at(fis.dev);
    for (size_t i = 0; i < layout_.size(); ++i) {
      auto it = changed.find(layout_[i].name);
      if (it == changed.end()) continue;
      VEXA_FIS_DESC d;
      std::memcpy(&d, &bytes[i * sizeof d], sizeof d);
      d.flash_base = it->second.start;
      d.size = it->second.size;
      d.data_length = it->second.datalen;
      std::memcpy(&bytes[i * sizeof d], &d, sizeof d);
    }
    return bytes;
  }

  static std::string padded(const std::string &image, size_t size) {
    std::string s = image;
    s.resize(size, '\xFF');
    return s;
  }

  vtest::Sandbox sb_;
  std::vector<FlashPart> layout_;
  std::vector<VEXA_FIS_DESC> old_;
  std::map<std::string, std::string> before_;
};

TEST_F(FlashProgram, NewKernelAndRamdiskChangeExactlyTheirPartitionsAndEntries) {
  for (bool junior : {false, true}) {
    SCOPED_TRACE(junior ? "junior" : "standard");
    const std::string zimage = pattern(6 * kBlock + 3, 1), rd = pattern(7 * kBlock, 2);
    prepare(junior, {{"zImage", zimage}, {"rd.bin", rd}});

    // Every FIS entry was saved, names with blanks included.
    for (const FlashPart &p : layout_) {
      EXPECT_TRUE(same_bytes(read_file(kUpdateDir + "/b@ckup/mtd_" + p.name), before_.at(p.dev)))
          << p.name;
    }

    ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);

    auto after = snapshot(layout_);
    for (const FlashPart &p : layout_) {
      if (p.name == "zImage") {
        EXPECT_TRUE(same_bytes(after[p.dev], padded(zimage, p.size)));
      } else if (p.name == "rd.gz") {
        EXPECT_TRUE(same_bytes(after[p.dev], padded(rd, p.size)));
      } else if (p.name == "FIS Directory") {
        EXPECT_TRUE(same_bytes(after[p.dev],
                               fis_with({{"zImage", {{}, 0x040000, 8 * kBlock, 6 * kBlock + 3}},
                                         {"rd.gz", {{}, 0x0C0000, 8 * kBlock, 7 * kBlock}}})));
      } else {
        EXPECT_TRUE(same_bytes(after[p.dev], before_.at(p.dev)))
            << p.name << " must stay as it was";
      }
    }
    EXPECT_TRUE(logged_ending(sb_, "UPDTDoPatch: skip updating [RedBoot]"));
    EXPECT_TRUE(logged_ending(sb_, "UPDTDoPatch: Finish updating [zImage]"));
    EXPECT_TRUE(logged_ending(sb_, "UPDTDoPatch: Finish updating [rd.gz]"));
    EXPECT_TRUE(logged_ending(sb_, "(UPDTDoPatch) Try to Verify MTD Partition(/dev/mtd2), [0/3]..."));
    EXPECT_EQ(read_file("/tmp/update.progress").substr(0, 6), "P:100:");
    EXPECT_EQ(gBytesTotal, 2 * (6 * kBlock + 3 + 7 * kBlock));
  }
}

TEST_F(FlashProgram, VerifyMismatchOnFirstAttemptIsRetriedOnce) {
  const std::string zimage = pattern(3 * kBlock, 3);
  prepare(false, {{"zImage", zimage}});
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "corrupt@/dev/mtd1:1", 1);
  ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);
  EXPECT_TRUE(same_bytes(read_file("/dev/mtd1"), padded(zimage, 8 * kBlock)));
  for (const char *step : {"Erase", "Write", "Verify"}) {
    for (int n : {0, 1}) {
      EXPECT_TRUE(logged_ending(sb_, std::string("(UPDTDoPatch) Try to ") + step +
                                  " MTD Partition(/dev/mtd1), [" + std::to_string(n) + "/3]..."))
          << step << " attempt " << n;
    }
    EXPECT_FALSE(logged_ending(
        sb_, std::string("(UPDTDoPatch) Try to ") + step + " MTD Partition(/dev/mtd1), [2/3]..."));
  }
  EXPECT_TRUE(logged_ending(sb_,
                     "(UPDTVerifyFile) compare file [/volume1/upd@te/zImage] vs [/dev/mtd1] "
                     "error at offset 0x0"));
}

// Each fault ends UPDTDoPatch with -1; the rollback then puts every
// partition and the FIS directory back byte for byte.
TEST_F(FlashProgram, FaultsEndTheRunAndRollbackRestoresFlashByteForByte) {
  struct Case {
    const char *faults;
    const char *line;    // logged by the failing step
    int erase_attempts;  // erase lines for /dev/mtd1
  } cases[] = {
      {"erase@/dev/mtd1:1+", "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ...", 3},
      {"write@/dev/mtd1:1+", "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ...", 3},
      {"corrupt@/dev/mtd1:1+", "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ...", 3},
      {"read@/dev/mtd1:1+", "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ...", 3},
      {"unlock@/dev/mtd1:1+", "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ...", 0},
      {"fis:1", "UPDTDoPatch: VEXAMTDModifyFISEntry() fail", 1},
      {"resize@/dev/mtd1:1", "UPDTDoPatch: VEXAMTDModifyPartitionSize() fail", 0},
      // The second partition fails after the first was written.
      {"write@/dev/mtd2:1+", "(UPDTDoPatch) Try to Update [/dev/mtd2] 3 counts failed ...", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.faults);
    prepare(false, {{"zImage", pattern(5 * kBlock, 4)}, {"rd.bin", pattern(2 * kBlock + 9, 5)}});
    ::setenv(VEXA_FLASHSIM_FAULTS_ENV, c.faults, 1);
    EXPECT_EQ(UPDTDoPatch(old_.data(), count()), -1);
    EXPECT_TRUE(logged_ending(sb_, c.line));
    EXPECT_EQ(count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [0/3]...") +
                  count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [1/3]...") +
                  count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [2/3]..."),
              c.erase_attempts);

    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
    ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0);
    EXPECT_TRUE(same_flash(snapshot(layout_), before_));
    EXPECT_TRUE(logged_ending(sb_, "UPDTRollBack: skip recoverying [AllLib.tgz]"));
    EXPECT_TRUE(logged_ending(sb_, "(UPDTRollBack) VEXAMTDErasePartition(/dev/mtd2)..."));
  }
}

TEST_F(FlashProgram, ResizeBorrowsFromTheLargestBalanceAndShiftsLaterPartitions) {
  const std::string zimage = pattern(10 * kBlock - 5, 6), rd = pattern(7 * kBlock, 7),
                    lib = pattern(3 * kBlock, 8);
  prepare(false, {{"zImage", zimage}, {"rd.bin", rd}, {"AllLib.tgz", lib}});
  ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);
  EXPECT_TRUE(logged_ending(sb_, "NEED RESIZE THE PARTITION"));
  EXPECT_EQ(gPatchInfo[1].nadjust, 2);
  EXPECT_EQ(gPatchInfo[2].nadjust, 0);
  EXPECT_EQ(gPatchInfo[3].nadjust, -2);

  auto after = snapshot(layout_);
  EXPECT_TRUE(same_bytes(after["/dev/mtd1"], padded(zimage, 10 * kBlock)));
  EXPECT_TRUE(same_bytes(after["/dev/mtd2"], padded(rd, 8 * kBlock)));
  EXPECT_TRUE(same_bytes(after["/dev/mtd3"], padded(lib, 6 * kBlock)));
  for (const char *kept : {"/dev/mtd0", "/dev/mtd4", "/dev/mtd5", "/dev/mtd6"}) {
    EXPECT_TRUE(same_bytes(after[kept], before_[kept])) << kept;
  }
  EXPECT_TRUE(same_bytes(after["/dev/mtd7"],
                         fis_with({{"zImage", {{}, 0x040000, 10 * kBlock, 10 * kBlock - 5}},
                                   {"rd.gz", {{}, 0x0E0000, 8 * kBlock, 7 * kBlock}},
                                   {"AllLib.tgz", {{}, 0x160000, 6 * kBlock, 3 * kBlock}}})));
}

TEST_F(FlashProgram, ShiftedPartitionWithoutImageFailsAndIsRolledBack) {
  // AllLib.tgz must give blocks to zImage but the update has no image for it.
  prepare(false, {{"zImage", pattern(10 * kBlock, 9)}, {"rd.bin", pattern(7 * kBlock, 10)}});
  EXPECT_EQ(UPDTDoPatch(old_.data(), count()), -1);
  EXPECT_TRUE(logged_ending(sb_,
                     "(UPDTCopyFile) open [/volume1/upd@te/AllLib.tgz] error: (2) No such "
                     "file or directory."));
  ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0);
  EXPECT_TRUE(same_flash(snapshot(layout_), before_));
}

TEST_F(FlashProgram, LockedPartitionIsUnlockedBeforeItIsErased) {
  const std::string zimage = pattern(kBlock, 11);
  prepare(false, {{"zImage", zimage}});
  ASSERT_EQ(VEXAMTDLockPartition("/dev/mtd1"), 0);
  EXPECT_EQ(VEXAMTDErasePartition("/dev/mtd1"), -1);
  ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);
  EXPECT_TRUE(same_bytes(read_file("/dev/mtd1"), padded(zimage, 8 * kBlock)));
}

TEST_F(FlashProgram, EmptyImageFailsEveryAttemptWithoutDividingByZero) {
  prepare(false, {{"zImage", ""}});
  EXPECT_EQ(gBytesTotal, 0);
  EXPECT_EQ(UPDTDoPatch(old_.data(), count()), -1);
  EXPECT_TRUE(logged_ending(sb_, "(UPDTDoPatch) Try to Update [/dev/mtd1] 3 counts failed ..."));
  EXPECT_EQ(read_file("/tmp/update.progress").substr(0, 5), "P:60:");
  ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0);
  EXPECT_TRUE(same_flash(snapshot(layout_), before_));
}

TEST_F(FlashProgram, NothingMarkedWritesNothing) {
  prepare(false, {});
  (void)::unlink("/tmp/update.progress");
  ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);
  EXPECT_TRUE(same_flash(snapshot(layout_), before_));
  for (const FlashPart &p : layout_) {
    EXPECT_TRUE(logged_ending(sb_, "UPDTDoPatch: skip updating [" + p.name + "]"));
  }
  EXPECT_NE(::access("/tmp/update.progress", F_OK), 0);
}

TEST_F(FlashProgram, ShellCharactersInTheUpdateDirectoryStayText) {
  const std::string dir = "/volume1/upd@te it's $(touch /tmp/pwned) `touch /tmp/pwned2`";
  prepare(false, {{"zImage", pattern(kBlock, 12)}}, dir);
  EXPECT_TRUE(same_bytes(read_file(dir + "/b@ckup/mtd_FIS Directory"), before_["/dev/mtd7"]));
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "write@/dev/mtd1:1+", 1);
  EXPECT_EQ(UPDTDoPatch(old_.data(), count()), -1);
  ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0);
  EXPECT_TRUE(same_flash(snapshot(layout_), before_));
  EXPECT_NE(::access("/tmp/pwned", F_OK), 0);
  EXPECT_NE(::access("/tmp/pwned2", F_OK), 0);
}

TEST_F(FlashProgram, BackupFailsWhenADeviceCannotBeSaved) {
  layout_ = standard_layout();
  make_flash(layout_);
  UPDTSelectPatchInfo(0, 0);
  make_update({{"zImage", pattern(kBlock, 13)}});
  old_ = read_fis("/dev/mtd7");
  ASSERT_EQ(::unlink("/dev/mtd3"), 0);
  EXPECT_EQ(UPDTBackupOldPartition(old_.data(), count()), -1);

  // An entry whose name has no device.
  make_flash(layout_);
  VEXA_FIS_DESC stranger = old_[3];
  std::strcpy(stranger.name, "unknown");
  old_.push_back(stranger);
  EXPECT_EQ(UPDTBackupOldPartition(old_.data(), count()), -1);
  EXPECT_TRUE(logged_ending(sb_, "fail to get device path"));
  EXPECT_EQ(UPDTBackupOldPartition(nullptr, 1), -1);
  EXPECT_TRUE(logged_ending(sb_, "parameter error "));
}

}  // namespace
