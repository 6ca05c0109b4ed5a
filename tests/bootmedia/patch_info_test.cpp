// The flash plan: model detection, plan selection, rows from the FIS
// directory and the images, the boot loader comparison and the resize pass.
#include "bootmedia/patch_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/bootmedia/flash_fixture.h"
#include "sandbox/sandbox.h"
#include "tests/bootmedia/boot_context.h"

using namespace btest;
using vtest::logged_exact;

namespace {

TEST(PatchInfoModel, JuniorDetection) {
  vtest::Sandbox sb;
  sb.enter();
  struct Case {
    const char *unique;  // nullptr: no factory settings file
    const char *hw;      // nullptr: no vexa_hw_version
    int junior;
  } cases[] = {
      {"vexa_junior", nullptr, 1},     {"_junior", nullptr, 1},
      {"sdkdebug", nullptr, 1},        {"sdkdebug_x", "1.0\n", 1},
      {"vexa_standard", "1.0-j\n", 1}, {"vexa_standard", "1.0-j", 0},
      {"vexa_standard", "1.0\n", 0},   {"vexa_standard", nullptr, 0},
      {"junior", "1.0-j\n", 0},  // fewer than 7 characters
      {nullptr, "1.0-j\n", 0},         {"vexa_junior_x", "-j\n", 1},
      {"vexa_standard", "j\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.unique ? c.unique : "(none)") + " / " + (c.hw ? c.hw : "(none)"));
    (void)::unlink("/etc.defaults/vexainfo.conf");
    (void)::unlink("/proc/sys/kernel/vexa_hw_version");
    if (c.unique)
      write_file("/etc.defaults/vexainfo.conf", std::string("unique=\"") + c.unique + "\"\n");
    if (c.hw) write_file("/proc/sys/kernel/vexa_hw_version", c.hw);
    EXPECT_EQ(VEXAIsJunior(), c.junior);
  }
}

TEST(PatchInfoModel, PlanSelection) {
  vtest::Sandbox sb;
  sb.enter();
  vtest::apply_boot_context();
  UPDTSelectPatchInfo(0, 1);
  EXPECT_STREQ(vtest::flash_device(), "/dev/mtd5");
  EXPECT_EQ(gPatchInfoCount, 6);
  EXPECT_STREQ(SzUPDTGetDeviceByName("fis directory"), "/dev/mtd5");
  EXPECT_EQ(gPatchInfo[6].part, nullptr);
  EXPECT_TRUE(logged_ending(sb, "This is junior, gszDevMtdPartition=[/dev/mtd5]"));

  UPDTSelectPatchInfo(0, 0);
  EXPECT_STREQ(vtest::flash_device(), "/dev/mtd7");
  EXPECT_EQ(gPatchInfoCount, 8);
  EXPECT_STREQ(gPatchInfo[3].file, "AllLib.tgz");
  EXPECT_STREQ(SzUPDTGetDeviceByName("VEXACFG"), "/dev/mtd5");
  EXPECT_TRUE(logged_ending(sb, "This is not junior, gszDevMtdPartition=[/dev/mtd7]"));
  // The device stays with the plan: a context set later (the driver sets it
  // once the update directory is known) does not take it away.
  vtest::set_update_dir("/volume1/upd@te");
  EXPECT_STREQ(vtest::flash_device(), "/dev/mtd7");

  UPDTSelectPatchInfo(1, 0);
  EXPECT_STREQ(vtest::flash_device(), "");  // no flash directory on the boot partition
  EXPECT_EQ(gPatchInfoCount, 3);
  EXPECT_STREQ(gPatchInfo[1].file, "rd.bin");
  EXPECT_EQ(gPatchInfo[2].frequired, 0);
  EXPECT_EQ(gPartDevices[0].name, nullptr);
  EXPECT_EQ(SzUPDTGetDeviceByName("zImage"), nullptr);
  EXPECT_TRUE(logged_ending(sb, "unknown partition name [zImage]"));
  EXPECT_TRUE(logged_ending(sb, "The VexaBoot partitions exist."));

  for (const char *name : {"vexacfg", "VENDOR", "RedBoot Config", "fis DIRECTORY"}) {
    EXPECT_EQ(UPDTIsFixedPartition(name), 1) << name;
  }
  for (const char *name : {"RedBoot", "zImage", "rd.gz", "AllLib.tgz", "FIS", ""}) {
    EXPECT_EQ(UPDTIsFixedPartition(name), 0) << name;
  }
}

class PatchInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.install_appliance_tools();
    sb_.enter();
    layout_ = standard_layout();
    make_flash(layout_);
    UPDTSelectPatchInfo(0, 0);
  }
  int init(const std::map<std::string, std::string> &images) {
    ::system("rm -rf /volume1/upd@te");
    make_update(images);
    entries_ = read_fis("/dev/mtd7");
    sb_.clear_syslog();
    return UPDTInitPatchInfo(entries_.data(), static_cast<int>(entries_.size()));
  }
  void expect_kept(int row) {
    const FlashPart &p = layout_[static_cast<size_t>(row)];
    const UPDT_PATCH_INFO &r = gPatchInfo[row];
    EXPECT_EQ(r.fneedupdate, 0) << p.name;
    EXPECT_EQ(r.start, p.base) << p.name;
    EXPECT_EQ(r.size, p.size) << p.name;
    EXPECT_EQ(r.datalen, p.datalen) << p.name;
    EXPECT_EQ(r.balance, static_cast<int>(p.size / kBlock - (p.datalen + kBlock - 1) / kBlock));
  }
  vtest::Sandbox sb_;
  std::vector<FlashPart> layout_;
  std::vector<VEXA_FIS_DESC> entries_;
};

TEST_F(PatchInfo, OnlyTheImagesOfTheUpdateAreRewritten) {
  ASSERT_EQ(init({{"zImage", pattern(5 * kBlock, 1)}, {"rd.bin", pattern(5 * kBlock + 1, 2)}}), 0);
  EXPECT_EQ(gEraseBlockSize, kBlock);
  EXPECT_TRUE(logged_ending(sb_, "flashsize = 0x00220000, eraseblock = 0x00010000"));
  EXPECT_EQ(gPatchInfo[1].fneedupdate, 1);
  EXPECT_EQ(gPatchInfo[1].datalen, 5 * kBlock);
  EXPECT_EQ(gPatchInfo[1].balance, 3);
  EXPECT_EQ(gPatchInfo[2].fneedupdate, 1);
  EXPECT_EQ(gPatchInfo[2].balance, 2);  // one byte more needs one more block
  for (int kept : {0, 3, 4, 5, 6, 7}) expect_kept(kept);
  EXPECT_TRUE(logged_ending(sb_,
                     "PATCHINFO: part[zImage] file[zImage] start = [0x00040000] size[0x524288] "
                     "datalen=[0x00050000] nblock[5] balance[3] fneedupdate[1]"));
  EXPECT_TRUE(logged_ending(sb_, "): file [AllLib.tgz] not included in the patch package "));
}

TEST_F(PatchInfo, BootLoaderIsRewrittenOnlyWhenItsContentChanges) {
  // The image equals the boot loader in flash apart from the erased tail.
  std::string same = read_file("/dev/mtd0").substr(0, layout_[0].datalen);
  ASSERT_EQ(init({{"RedBoot.msys", same}}), 0);
  EXPECT_TRUE(logged_ending(sb_, "Skipping RedBoot.msys due to the checksum matches"));
  expect_kept(0);
  EXPECT_TRUE(tmp_entries("imgbuff.").empty());  // the padded copy is gone

  std::string changed = same;
  changed[1000] ^= 0x10;
  ASSERT_EQ(init({{"RedBoot.msys", changed}}), 0);
  EXPECT_FALSE(logged_ending(sb_, "Skipping RedBoot.msys due to the checksum matches"));
  EXPECT_EQ(gPatchInfo[0].fneedupdate, 1);
  EXPECT_EQ(gPatchInfo[0].datalen, changed.size());

  // A checksum tool that does not work never rewrites the boot loader.
  ASSERT_EQ(::unlink("/usr/libexec/vexa-host/cksum"), 0);
  ASSERT_EQ(init({{"RedBoot.msys", changed}}), 0);
  EXPECT_TRUE(logged_ending(sb_, "Skipping RedBoot.msys due to the checksum matches"));
  EXPECT_EQ(gPatchInfo[0].fneedupdate, 0);
}

TEST_F(PatchInfo, Failures) {
  EXPECT_EQ(UPDTInitPatchInfo(nullptr, 8), -1);
  EXPECT_TRUE(logged_ending(sb_, "): parameter error "));

  // New images larger than the whole flash span.
  EXPECT_EQ(init({{"zImage", pattern(20 * kBlock, 3)}, {"rd.bin", pattern(15 * kBlock, 4)}}), -1);
  EXPECT_TRUE(logged_ending(sb_, "): the binary size exceeds flash size limit(total = 35)"));
  // Then, in a line of its own, by how many bytes and which images.
  EXPECT_TRUE(logged_exact(sb_,
                           "flash plan: the rewritten images take 35 erase blocks (2293760 bytes), "
                           "the flash holds 2228224 bytes: 65536 bytes too many"));
  EXPECT_TRUE(logged_exact(sb_,
                           "flash plan: image zImage is 1310720 bytes, 786432 bytes larger than "
                           "partition zImage (524288 bytes)"));
  EXPECT_TRUE(logged_exact(sb_,
                           "flash plan: image rd.bin is 983040 bytes, 458752 bytes larger than "
                           "partition rd.gz (524288 bytes)"));

  // A FIS directory without the "FIS Directory" entry.
  ::system("rm -rf /volume1/upd@te");
  make_update({});
  std::vector<VEXA_FIS_DESC> partial = read_fis("/dev/mtd7");
  partial.pop_back();
  sb_.clear_syslog();
  EXPECT_EQ(UPDTInitPatchInfo(partial.data(), static_cast<int>(partial.size())), -1);
  EXPECT_TRUE(logged_ending(sb_, "): ulAddrMtd7 = 0, ulAddrMtd0 = 0, ulSizeMtd7 = 0"));
  EXPECT_TRUE(logged_ending(sb_, "): flashsize == 0"));

  // A plan partition that the directory does not list.
  partial = read_fis("/dev/mtd7");
  partial.erase(partial.begin() + 3);
  sb_.clear_syslog();
  EXPECT_EQ(UPDTInitPatchInfo(partial.data(), static_cast<int>(partial.size())), -1);
  EXPECT_TRUE(logged_ending(sb_, "): get idx of partition 3 [AllLib.tgz] fail"));
  EXPECT_TRUE(logged_ending(sb_, "): unknown partition name [AllLib.tgz]"));
}

// Rows of a plan for the resize pass: (file, balance); sizes of 8 blocks at
// consecutive addresses.
void plan(std::initializer_list<std::pair<int, int>> balances) {
  UPDTSelectPatchInfo(0, 0);
  gEraseBlockSize = kBlock;
  int i = 0;
  for (auto [fneedupdate, balance] : balances) {
    gPatchInfo[i].start = static_cast<uint32_t>(i) * 8 * kBlock;
    gPatchInfo[i].size = 8 * kBlock;
    gPatchInfo[i].balance = balance;
    gPatchInfo[i].fneedupdate = fneedupdate;
    ++i;
  }
}

TEST(PatchInfoResize, BorrowsBlockByBlockFromTheLargestBalance) {
  vtest::Sandbox sb;
  sb.enter();
  // RedBoot, zImage, rd.gz, AllLib.tgz, vendor, vexacfg, RedBoot Config, FIS Directory
  plan({{0, 9}, {1, -2}, {1, 3}, {0, 5}, {0, 9}, {0, 9}, {0, 0}, {0, 0}});
  ASSERT_EQ(UPDTHasNegativeBalance(gPatchInfo, gPatchInfoCount), 1);
  ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchInfoCount), 0);
  EXPECT_EQ(UPDTHasNegativeBalance(gPatchInfo, gPatchInfoCount), 0);
  int nadjust[] = {0, 2, 0, -2, 0, 0, 0, 0};
  int fneedupdate[] = {0, 1, 1, 1, 0, 0, 0, 0};
  uint32_t start[] = {0, 8, 18, 26, 32, 40, 48, 56};
  uint32_t size[] = {8, 10, 8, 6, 8, 8, 8, 8};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(gPatchInfo[i].part);
    EXPECT_EQ(gPatchInfo[i].nadjust, nadjust[i]);
    EXPECT_EQ(gPatchInfo[i].fneedupdate, fneedupdate[i]);
    EXPECT_EQ(gPatchInfo[i].start, start[i] * kBlock);
    EXPECT_EQ(gPatchInfo[i].size, size[i] * kBlock);
  }
  EXPECT_EQ(gPatchInfo[3].balance, 3);

  // Equal balances: the earliest row gives, one block per round.
  plan({{0, 9}, {0, 2}, {1, -3}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchInfoCount), 0);
  EXPECT_EQ(gPatchInfo[1].nadjust, -2);
  EXPECT_EQ(gPatchInfo[3].nadjust, -1);
  EXPECT_EQ(gPatchInfo[2].start, 14 * kBlock);  // pulled back by the two blocks zImage gave
}

TEST(PatchInfoResize, NoMovableDonorMeansNegativeBalance) {
  vtest::Sandbox sb;
  sb.enter();
  // Only the boot loader and the fixed partitions have spare blocks.
  plan({{0, 9}, {1, -1}, {0, 0}, {0, 0}, {0, 9}, {0, 9}, {0, 9}, {0, 9}});
  gPatchInfo[1].datalen = 9 * kBlock - 100;
  EXPECT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchInfoCount), -1);
  EXPECT_TRUE(logged_ending(sb, "): negative balance"));
  EXPECT_TRUE(logged_exact(sb,
                           "flash plan: image zImage (589724 bytes) does not fit partition zImage: "
                           "65436 bytes too many after the movable partitions lent 0 erase blocks"));
}

}  // namespace
