// Programming simulated NOR flash from the plan, with faults and rollback.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/recovery.h"
#include "tests/bootmedia/flash_fixture.h"
#include "platform/flash_sim.h"
#include "sandbox/sandbox.h"

using namespace btest;

namespace {

class FlashProgram : public ::testing::Test {
 protected:
  // Clears any fault spec the process inherited, so no test starts with injected faults.
  void SetUp() override {
    sb_.install_appliance_tools();
    sb_.enter();
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  }

  // Fresh flash, plan and backups for an update carrying `images`.
  void prepare(bool junior, const std::map<std::string, std::string> &images,
               const std::string &update_dir = kUpdateDir) {
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
    // The layout chosen here fixes both the devices and the index of each FIS entry; fis_with
    // relies on that index.
    layout_ = junior ? junior_layout() : standard_layout();
    make_flash(layout_);
    vtest::set_update_dir(update_dir);
    // Selects the plan for the chosen appliance before the entries are read.
    UPDTSelectPatchInfo(0, junior);
    // /volume1 is emptied on every call. The directory is quoted because some tests give it
    // spaces, quotes or shell syntax.
    ASSERT_EQ(::system(("rm -rf /volume1/*; mkdir -p " + vexa_quote(update_dir)).c_str()), 0);
    for (const auto &[name, data] : images) write_file(update_dir + "/" + name, data);
    ASSERT_EQ(::chdir(update_dir.c_str()), 0);
    // The entries as the driver reads them, not as the fixture built them. Init, backup and the
    // tests all use this vector.
    old_ = read_fis(vtest::flash_device());
    // The reference that every "must stay" and rollback check compares against.
    before_ = snapshot(layout_);
    ASSERT_EQ(UPDTInitPatchInfo(old_.data(), count()), 0);
    ASSERT_EQ(UPDTBackupOldPartition(old_.data(), count()), 0);
    // Later log checks see only what the step under test logged.
    sb_.clear_syslog();
  }

  static std::string vexa_quote(const std::string &s) {
    std::string out = "'";
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen). For example it's becomes
    // 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  int count() const { return static_cast<int>(old_.size()); }

  // The FIS directory partition as it must be after rewriting the entries in `changed`.
  std::string fis_with(const std::map<std::string, VEXA_MTD_FIS_ENTRY> &changed) const {
    // The directory partition is the last in the layout, and make_flash wrote entry i at i *
    // sizeof desc.
    const FlashPart &fis = layout_.back();
    std::string bytes = before_.at(fis.dev);
    for (size_t i = 0; i < layout_.size(); ++i) {
      auto it = changed.find(layout_[i].name);
      if (it == changed.end()) continue;
      VEXA_FIS_DESC d;
      std::memcpy(&d, &bytes[i * sizeof d], sizeof d);
      // Only base, size and data length are rewritten. The name, mem_base and the 0xA5 filler stay
      // as they were saved.
      d.flash_base = it->second.start;
      d.size = it->second.size;
      d.data_length = it->second.datalen;
      std::memcpy(&bytes[i * sizeof d], &d, sizeof d);
    }
    return bytes;
  }

  static std::string padded(const std::string &image, size_t size) {
    std::string s = image;
    // Fills the rest of the partition with 0xFF, the value of erased flash.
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
    // Both images fit in their 8-block partitions: 6 blocks + 3 bytes and 7 blocks. The rd.bin
    // file goes to the rd.gz partition.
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
        // Base and size stay; only the data length becomes the image length.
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
    // Twice the sum of both image lengths: 2 * ((6 * kBlock + 3) + 7 * kBlock).
    EXPECT_EQ(gBytesTotal, 2 * (6 * kBlock + 3 + 7 * kBlock));
  }
}

TEST_F(FlashProgram, VerifyMismatchOnFirstAttemptIsRetriedOnce) {
  const std::string zimage = pattern(3 * kBlock, 3);
  prepare(false, {{"zImage", zimage}});
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "corrupt@/dev/mtd1:1", 1);
  ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0);
  EXPECT_TRUE(same_bytes(read_file("/dev/mtd1"), padded(zimage, 8 * kBlock)));
  // Attempts 0 and 1 log all three steps; attempt 2 never starts.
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
    // Adds the erase lines of attempts 0 to 2 for /dev/mtd1.
    EXPECT_EQ(count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [0/3]...") +
                  count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [1/3]...") +
                  count_logged(sb_, "Try to Erase MTD Partition(/dev/mtd1), [2/3]..."),
              c.erase_attempts);

    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
    ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0);
    EXPECT_TRUE(same_flash(snapshot(layout_), before_));
    // AllLib.tgz has no image and is skipped. rd.gz is erased in every case, even when the run
    // stopped at /dev/mtd1.
    EXPECT_TRUE(logged_ending(sb_, "UPDTRollBack: skip recoverying [AllLib.tgz]"));
    EXPECT_TRUE(logged_ending(sb_, "(UPDTRollBack) VEXAMTDErasePartition(/dev/mtd2)..."));
  }
}

TEST_F(FlashProgram, ResizeBorrowsFromTheLargestBalanceAndShiftsLaterPartitions) {
  const std::string zimage = pattern(10 * kBlock - 5, 6), rd = pattern(7 * kBlock, 7),
                    lib = pattern(3 * kBlock, 8);
  // zImage needs 10 blocks but has 8. AllLib.tgz has the largest spare room (8 − 3 = 5 blocks), so
  // it gives 2 blocks: nadjust is +2, 0 and −2.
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
  // rd.gz moves up by zImage's two extra blocks, from 0x0C0000 to 0x0E0000. AllLib.tgz moves the
  // same way to 0x160000 and shrinks to 6 blocks, so it still ends where it did. The partition
  // files are resized to match.
  EXPECT_TRUE(same_bytes(after["/dev/mtd7"],
                         fis_with({{"zImage", {{}, 0x040000, 10 * kBlock, 10 * kBlock - 5}},
                                   {"rd.gz", {{}, 0x0E0000, 8 * kBlock, 7 * kBlock}},
                                   {"AllLib.tgz", {{}, 0x160000, 6 * kBlock, 3 * kBlock}}})));
}

TEST_F(FlashProgram, ShiftedPartitionWithoutImageFailsAndIsRolledBack) {
  // AllLib.tgz must give blocks to zImage but the update has no image for it.
  prepare(false, {{"zImage", pattern(10 * kBlock, 9)}, {"rd.bin", pattern(7 * kBlock, 10)}});
  // The shifted AllLib.tgz has to be rewritten from an image, and opening the missing file fails.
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
  // No bytes to count. The run must fail without dividing by this total, and the progress stays at
  // 60.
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
  // With nothing to write, the progress file is never created.
  EXPECT_NE(::access("/tmp/update.progress", F_OK), 0);
}

TEST_F(FlashProgram, ShellCharactersInTheUpdateDirectoryStayText) {
  const std::string dir = "/volume1/upd@te it's $(touch /tmp/pwned) `touch /tmp/pwned2`";
  prepare(false, {{"zImage", pattern(kBlock, 12)}}, dir);
  // The backup name keeps the blank in "FIS Directory" inside the quoted directory.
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
  // Entry 3 under a name no partition has, so no device path can be found for it.
  VEXA_FIS_DESC stranger = old_[3];
  std::strcpy(stranger.name, "unknown");
  old_.push_back(stranger);
  EXPECT_EQ(UPDTBackupOldPartition(old_.data(), count()), -1);
  EXPECT_TRUE(logged_ending(sb_, "fail to get device path"));
  EXPECT_EQ(UPDTBackupOldPartition(nullptr, 1), -1);
  EXPECT_TRUE(logged_ending(sb_, "parameter error "));
}

// The device work of `step`: erase blocks and programmed bytes as the
// simulator's timing model counts them, and the erase requests it sent.
struct Work {
  // Parsed from the simulator's files: erase_blocks, program_bytes, and the lines that begin with
  // "erase ".
  long long blocks = 0, bytes = 0;
  int erases = 0;
  // Compares all three counts.
  bool operator==(const Work &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Work &w) {
  return os << w.blocks << " blocks erased in " << w.erases << " requests, " << w.bytes
            << " bytes programmed";
}

template <typename Step>
Work device_work(Step step) {
  (void)::unlink("/tmp/device.time");
  (void)::unlink("/tmp/device.count");
  ::setenv(VEXA_FLASHSIM_TIMING_ENV, "erase_us_per_block=1,program_ns_per_byte=1", 1);
  ::setenv(VEXA_FLASHSIM_DEVICE_TIME_ENV, "/tmp/device.time", 1);
  ::setenv(VEXA_FLASHSIM_COUNT_ENV, "/tmp/device.count", 1);
  // An ASSERT inside the lambda returns only from the lambda; the environment is still reset
  // below.
  step();
  ::unsetenv(VEXA_FLASHSIM_TIMING_ENV);
  ::unsetenv(VEXA_FLASHSIM_DEVICE_TIME_ENV);
  ::unsetenv(VEXA_FLASHSIM_COUNT_ENV);
  Work w;
  std::istringstream time(::access("/tmp/device.time", F_OK) == 0 ? read_file("/tmp/device.time")
                                                                  : "");
  std::string key;
  // The time file holds key value pairs; keys other than the two used here are ignored.
  for (long long v; time >> key >> v;) {
    if (key == "erase_blocks") w.blocks = v;
    if (key == "program_bytes") w.bytes = v;
  }
  std::istringstream ops(::access("/tmp/device.count", F_OK) == 0 ? read_file("/tmp/device.count")
                                                                 : "");
  for (std::string line; std::getline(ops, line);) w.erases += line.rfind("erase ", 0) == 0;
  return w;
}

// A block that already holds what the new image puts there (its bytes, 0xFF
// after its end) is compared, not erased or programmed; every other block is
// rewritten, and the partition ends byte for byte as a full rewrite leaves it.
TEST_F(FlashProgram, BlocksThatAlreadyHoldTheImageAreNeitherErasedNorWritten) {
  // 5 blocks and 100 bytes: the last block is partly the image, partly 0xFF.
  const std::string zimage = pattern(5 * kBlock + 100, 30);
  // The end state for every case: the image, then 0xFF to the partition's end.
  const std::string want = padded(zimage, 8 * kBlock);
  struct Case {
    const char *name;
    // Starts from `want` and damages it. The second argument is the partition as make_flash left
    // it.
    void (*start)(std::string &flash, const std::string &old);  // the partition before
    Work work;
  } cases[] = {
      {"the old kernel: its six blocks differ, the two erased ones after it do not",
       [](std::string &f, const std::string &old) { f = old; }, {6, 5 * kBlock + 100, 1}},
      {"already the new image", [](std::string &, const std::string &) {}, {0, 0, 0}},
      {"the first three blocks hold the image",
       [](std::string &f, const std::string &old) { f.replace(3 * kBlock, 5 * kBlock, old, 3 * kBlock); },
       {3, 2 * kBlock + 100, 1}},
      {"a block differs in its last byte",
       [](std::string &f, const std::string &) { f[2 * kBlock - 1] ^= 0x40; }, {1, kBlock, 1}},
      {"a block torn half way (its second half still erased)",
       [](std::string &f, const std::string &) {
         // Erases the second half of block 4, so the block differs and gets a full erase and a
         // full write.
         f.replace(4 * kBlock + kBlock / 2, kBlock / 2, kBlock / 2, '\xFF');
       },
       {1, kBlock, 1}},
      {"a stale byte after the image's end, in its last block",
       [](std::string &f, const std::string &) { f[5 * kBlock + 100] = 0; }, {1, 100, 1}},
      {"a stale block after the image: erased, nothing written",
       [](std::string &f, const std::string &) { f.replace(7 * kBlock, 10, "not erased"); },
       {1, 0, 1}},
      {"blocks 1 and 3 differ: two requests",
       [](std::string &f, const std::string &) {
         // Blocks 1 and 3 are not adjacent, so they need two erase requests.
         f[kBlock] ^= 1;
         f[3 * kBlock + 5] ^= 1;
       },
       {2, 2 * kBlock, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(false, {{"zImage", zimage}});
    // Correct bytes first, then the case's damage.
    std::string flash = want;
    c.start(flash, before_.at("/dev/mtd1"));
    write_file("/dev/mtd1", flash);
    EXPECT_EQ(device_work([&] { ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0); }), c.work);
    EXPECT_TRUE(same_bytes(read_file("/dev/mtd1"), want));
    // The steps are logged and the bar moves as for a full rewrite.
    for (const char *step : {"Erase", "Write", "Verify"}) {
      // Each step is logged once, at attempt 0, even when no block was erased.
      EXPECT_EQ(count_logged(sb_, std::string("(UPDTDoPatch) Try to ") + step +
                                      " MTD Partition(/dev/mtd1), [0/3]..."),
                1)
          << step;
    }
    EXPECT_FALSE(logged_ending(sb_, "Try to Erase MTD Partition(/dev/mtd1), [1/3]..."));
    EXPECT_EQ(read_file("/tmp/update.progress").substr(0, 6), "P:100:");
  }
}

// A verify failure after a skip: the next attempt rewrites only the block
// that went wrong.
TEST_F(FlashProgram, RetryRewritesOnlyTheBlockThatFailedItsReadBack) {
  const std::string zimage = pattern(3 * kBlock, 31);
  prepare(false, {{"zImage", zimage}});
  // The second write (of four per block) stores a wrong bit.
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "corrupt@/dev/mtd1:2", 1);
  Work w = device_work([&] { ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0); });
  ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  // Attempt 0: the old kernel's six blocks; attempt 1: block 0 only.
  EXPECT_EQ(w, (Work{6 + 1, 3 * kBlock + kBlock, 2}));
  EXPECT_TRUE(same_bytes(read_file("/dev/mtd1"), padded(zimage, 8 * kBlock)));
  EXPECT_TRUE(logged_ending(sb_, "(UPDTDoPatch) Try to Verify MTD Partition(/dev/mtd1), [1/3]..."));
}

// The rollback and the recovery of an interrupted update put back only the
// blocks that differ from the saved copy.
TEST_F(FlashProgram, RollbackAndRecoveryRewriteOnlyTheBlocksThatDiffer) {
  // The new kernel keeps the old one's first three blocks.
  const std::string old_kernel = padded(pattern(5 * kBlock + 7, 101), 8 * kBlock);
  // The new kernel keeps blocks 0 to 2 of the old one, so the update rewrites blocks 3 to 5 and
  // writes 2 blocks + 50 bytes.
  const std::string zimage = old_kernel.substr(0, 3 * kBlock) + pattern(2 * kBlock + 50, 32);
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery ? "recovery" : "rollback");
    prepare(false, {{"zImage", zimage}});
    ASSERT_TRUE(same_bytes(before_.at("/dev/mtd1"), old_kernel));
    EXPECT_EQ(device_work([&] { ASSERT_EQ(UPDTDoPatch(old_.data(), count()), 0); }),
              (Work{3, 2 * kBlock + 50, 1}));
    if (recovery) {
      std::vector<UPDT_SAVED_PARTITION> parts(old_.size());
      // Describes each saved partition from the backup files for UPDTRecoverFlash.
      ASSERT_EQ(UPDTDescribeFlashBackup(old_.data(), count(), parts.data()), 0);
      // Blocks 3 to 5 of the kernel and the directory's block, with its
      // new data length.
      EXPECT_EQ(device_work([&] {
                  ASSERT_EQ(UPDTRecoverFlash(parts.data(), count(), "/dev/mtd7"), 0);
                }),
                (Work{3 + 1, 4 * kBlock, 2}));
    } else {
      // Blocks 3 to 5, the whole of each (the saved copy is the partition).
      EXPECT_EQ(device_work([&] { ASSERT_EQ(UPDTRollBack(old_.data(), count()), 0); }),
                (Work{3, 3 * kBlock, 1}));
    }
    EXPECT_TRUE(same_flash(snapshot(layout_), before_));
  }
}

}  // namespace
