// Boot-partition images on a real loop-mounted ext2 partition, and the
// checksum list that covers them.
#include "bootmedia/boot_images.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/bootmedia/boot_fixture.h"
#include "bootmedia/boot_lock.h"
#include "bootmedia/patch_info.h"
#include "tests/bootmedia/flash_fixture.h"
#include "sandbox/sandbox.h"
#include "tests/bootmedia/boot_context.h"

using namespace btest;

namespace {

// Old and new images are built from different pattern arguments, so same_bytes tells them apart
// and catches a wrong copy.
const std::string kOldKernel = pattern(70000, 21), kOldRamdisk = pattern(50000, 22),
                  kOldVendor = "old vendor", kNewKernel = pattern(90000, 23),
                  kNewRamdisk = pattern(60001, 24), kNewVendor = "new vendor";

// Each test calls start() once. It lays out the partition and the update files, enters the
// sandbox, applies the boot context, selects patch info and unlocks the boot partition.
class BootImages : public ::testing::Test {
 protected:
  // A boot partition with the old images (`with_vendor`: also a vendor image)
  // and its own list; the update directory holds `update` and its list.
  void start(const std::map<std::string, std::string> &update, bool with_vendor = true) {
    // "old list\n" lets tests see whether the partition's checksum list was replaced or restored.
    std::map<std::string, std::string> boot = {{"zImage", kOldKernel}, {"rd.bin", kOldRamdisk}};
    if (with_vendor) boot["vendor"] = kOldVendor;
    boot["checksum.vexa"] = "old list\n";
    make_boot_partition(sb_, boot);
    sb_.set_kernel_file("vexa_dyn_module", "1\n");
    sb_.set_kernel_file("vexa_install_flag", "0");
    sb_.install_appliance_tools();
    sb_.copy_in(vtest::build_dir() + "/tools/vexacksum", "/usr/local/bin/vexacksum");
    // Update files are written before enter(), like the partition image.
    for (const auto &[name, data] : update) sb_.write(kUpdateDir + "/" + name, data);
    sb_.enter();
    // The grep step names 'checksum.vexa' relative to the working directory, so the tests run from
    // the update directory.
    ASSERT_EQ(::chdir(kUpdateDir.c_str()), 0);
    vtest::boot_context().group = false;
    vtest::set_update_dir(kUpdateDir);
    UPDTSelectPatchInfo(1, 0);
    ASSERT_EQ(VEXABootPartUnlock(), 0);
  }

  // Writes the update's checksum list over the given files.
  void make_list(const std::vector<std::string> &files) {
    // vexacksum writes the update's checksum.vexa over the named files in the update directory.
    std::vector<std::string> argv = {"/usr/local/bin/vexacksum", kUpdateDir};
    argv.insert(argv.end(), files.begin(), files.end());
    vtest::RunResult r = sb_.run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  void TearDown() override {
    // Relocks only when start() got as far as entering the sandbox.
    if (sb_.entered()) (void)VEXABootPartLock();
  }

  vtest::Sandbox sb_;
};

// Runs the full sequence: init marks what needs updating, then backup, install and verify. Old
// kernel and ramdisk are backed up, and there is no vendor backup because the update brings no
// vendor image.
TEST_F(BootImages, InstallWithChecksumListThenVerify) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}, {"hda1.tgz", "archive"}});
  make_list({"hda1.tgz", "rd.bin", "zImage"});
  ASSERT_EQ(VEXABootInitPatch(), 0);
  EXPECT_EQ(gPatchInfo[0].fneedupdate, 1);
  EXPECT_EQ(gPatchInfo[1].fneedupdate, 1);
  // The third entry is not marked, since this update supplies only a kernel and a ramdisk.
  EXPECT_EQ(gPatchInfo[2].fneedupdate, 0);
  ASSERT_EQ(VEXABootBackupImages(), 0);
  ASSERT_EQ(VEXABootInstallImages(0), 0);
  ASSERT_EQ(VEXABootVerifyPatch(), 0);

  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/zImage"), kNewKernel));
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/rd.bin"), kNewRamdisk));
  EXPECT_EQ(read_file("/tmp/bootmnt/vendor"), kOldVendor);
  EXPECT_TRUE(same_bytes(read_file("/volume1/vexab@ckup/zImage"), kOldKernel));
  EXPECT_TRUE(same_bytes(read_file("/volume1/vexab@ckup/rd.bin"), kOldRamdisk));
  EXPECT_NE(::access("/volume1/vexab@ckup/vendor", F_OK), 0);

  // The boot partition's list holds exactly the update's lines of the images.
  std::string update_list = read_file(kUpdateDir + "/checksum.vexa");
  std::string boot_list = read_file("/tmp/bootmnt/checksum.vexa");
  // Finds " name " in the update list and widens it to the whole line, including its newline.
  auto line_of = [&](const std::string &name) {
    size_t at = update_list.find(" " + name + " ");
    size_t start = update_list.rfind('\n', at) + 1;
    return update_list.substr(start, update_list.find('\n', at) + 1 - start);
  };
  // The boot list is the zImage line followed by the rd.bin line, with neither the hda1.tgz line
  // nor the trailer.
  EXPECT_EQ(boot_list, line_of("zImage") + line_of("rd.bin"));
  // The update's own list (with its trailer) verifies as a whole.
  EXPECT_EQ(VEXACksumVerify(kUpdateDir.c_str(), 1), 0);
}

// Without rd.bin, init fails and the partition keeps the old kernel.
TEST_F(BootImages, MissingRamdiskFailsBeforeAnythingIsCopied) {
  start({{"zImage", kNewKernel}});
  EXPECT_EQ(VEXABootInitPatch(), -1);
  EXPECT_TRUE(logged_ending(sb_, "Lake of rd.bin for upgrade"));
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/zImage"), kOldKernel));
}

// A list without zImage makes install fail at the grep. The scratch list in /tmp is removed and
// the old kernel stays.
TEST_F(BootImages, ListWithoutTheKernelFailsAtTheGrepStep) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}});
  make_list({"rd.bin"});
  ASSERT_EQ(VEXABootInitPatch(), 0);
  EXPECT_EQ(VEXABootInstallImages(0), -1);
  // The list is assembled in a private scratch file, gone afterwards.
  EXPECT_TRUE(logged_containing(
      sb_, "Fail to get checksum. [/bin/grep -i 'zImage' 'checksum.vexa' >> '/tmp/checksum.vexa."));
  EXPECT_TRUE(tmp_entries("checksum.vexa.").empty());
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/zImage"), kOldKernel));
}

// An immutable boot list makes the last install step fail after the images have been written.
// Restore then brings back the old kernel, the old ramdisk and the old list, and removes the
// vendor image, which had no predecessor.
TEST_F(BootImages, FailedInstallIsRestoredAndANewImageTakenOut) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}, {"vendor", kNewVendor}}, false);
  make_list({"rd.bin", "vendor", "zImage"});
  // The boot partition's list cannot be replaced: the last install step fails.
  int fd = ::open("/tmp/bootmnt/checksum.vexa", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = FS_IMMUTABLE_FL;
  ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  ::close(fd);

  ASSERT_EQ(VEXABootInitPatch(), 0);
  ASSERT_EQ(VEXABootBackupImages(), 0);  // vendor has no predecessor: nothing saved
  EXPECT_EQ(VEXABootInstallImages(0), -1);
  EXPECT_TRUE(logged_containing(sb_, "Copy [/tmp/checksum.vexa."));
  EXPECT_TRUE(logged_containing(sb_, "] [/tmp/bootmnt/checksum.vexa] fail ["));
  EXPECT_EQ(read_file("/tmp/bootmnt/vendor"), kNewVendor);

  // The list goes back with the images (same bytes here): let it be written.
  fd = ::open("/tmp/bootmnt/checksum.vexa", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  flags = 0;
  ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  ::close(fd);
  EXPECT_EQ(VEXABootRestoreImages(), 0);
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/zImage"), kOldKernel));
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/rd.bin"), kOldRamdisk));
  EXPECT_NE(::access("/tmp/bootmnt/vendor", F_OK), 0);
  EXPECT_EQ(read_file("/tmp/bootmnt/checksum.vexa"), "old list\n");

  // Clears the flag again so the sandbox can remove the file afterwards.
  fd = ::open("/tmp/bootmnt/checksum.vexa", O_RDONLY | O_CLOEXEC);
  flags = 0;
  (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
}

// A vendor file already in the backup directory, not saved by this backup because the partition
// had none, must not be restored.
TEST_F(BootImages, StaleBackupOfAnOptionalImageIsNotRestored) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}, {"vendor", kNewVendor}}, false);
  ASSERT_EQ(::system("mkdir -p /volume1/vexab@ckup && echo stale > /volume1/vexab@ckup/vendor"), 0);
  ASSERT_EQ(VEXABootInitPatch(), 0);
  ASSERT_EQ(VEXABootBackupImages(), 0);
  ASSERT_EQ(VEXABootInstallImages(1), 0);
  ASSERT_EQ(VEXABootRestoreImages(), 0);
  EXPECT_NE(::access("/tmp/bootmnt/vendor", F_OK), 0);
}

// Install with argument 1 copies the images but keeps the partition's old list, so no update list
// is needed.
TEST_F(BootImages, ReinstallKeepsTheOldListAndSkipsTheGrep) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}});
  ASSERT_EQ(VEXABootInitPatch(), 0);
  ASSERT_EQ(VEXABootInstallImages(1), 0);  // the update has no list at all
  EXPECT_TRUE(same_bytes(read_file("/tmp/bootmnt/zImage"), kNewKernel));
  EXPECT_EQ(read_file("/tmp/bootmnt/checksum.vexa"), "old list\n");
}

// grep -i 'zImage' also matches the zImage.old line, so that line reaches the boot list. Verify
// then fails because zImage.old is not on the partition.
TEST_F(BootImages, LinesThatMerelyNameTheImageMustVerifyToo) {
  start({{"zImage", kNewKernel}, {"rd.bin", kNewRamdisk}, {"zImage.old", "older"}});
  make_list({"rd.bin", "zImage", "zImage.old"});
  ASSERT_EQ(VEXABootInitPatch(), 0);
  ASSERT_EQ(VEXABootInstallImages(0), 0);
  EXPECT_NE(read_file("/tmp/bootmnt/checksum.vexa").find(" zImage.old "), std::string::npos);
  EXPECT_EQ(VEXABootVerifyPatch(), -1);  // zImage.old is not on the boot partition
  EXPECT_TRUE(logged_ending(sb_, "): fail to copy checksum file."));
  // After the group-update flag is set and the context reapplied, the same verify returns 0.
  vtest::boot_context().group = true;
  vtest::apply_boot_context();
  EXPECT_EQ(VEXABootVerifyPatch(), 0);
}

}  // namespace
