// Room for the update's add-on packages on the mounted data volumes.
#include <gtest/gtest.h>

#include <string>

#include "sandbox/sandbox.h"
#include "updater/report.h"
#include "updater/version.h"
#include "tests/updater/updater_fixture.h"

namespace {

using vtest::logged_exact;

// Each test mounts tmpfs volumes of a given size in KiB inside a sandbox, enters it and calls
// CheckPackageSize with the add-on size in KB. The call returns 1 when a volume has room and 0
// otherwise. A refusal writes the capacity message to UPDT_MESSAGE_FILE. Every call logs its err
// value, and the count line appears only once an internal volume is found.
TEST(PackageSize, NoInternalVolumePasses) {
  vtest::Sandbox sb;
  updtest::mount_tmpfs(sb, "/volumeUSB1/usbshare", 64);
  updtest::mount_tmpfs(sb, "/volumeSATA1", 64);
  sb.enter();
  EXPECT_EQ(CheckPackageSize(1 << 20), 1);
  EXPECT_FALSE(sb.exists(UPDT_MESSAGE_FILE));
  EXPECT_TRUE(logged_exact(sb, "CheckPackageSize, err=0"));
  EXPECT_EQ(updtest::log_texts(sb).size(), 1u);  // no count line without an internal volume
}

TEST(PackageSize, ExactlyTheRequiredSpaceIsNotEnough) {
  vtest::Sandbox sb;
  updtest::mount_tmpfs(sb, "/volume1", 2048);
  ASSERT_EQ(updtest::avail_kib(sb, "/volume1"), 2048u);
  sb.enter();
  // Twice the argument must fit strictly. 1023 needs 2046 KB of the 2048 free and passes, while
  // 1024 needs exactly 2048 and is refused; the message then asks for 3.00 MB.
  EXPECT_EQ(CheckPackageSize(1023), 1);  // 2046 KB needed
  EXPECT_EQ(CheckPackageSize(1024), 0);  // 2048 KB needed, 2048 KB free
  EXPECT_EQ(sb.read(UPDT_MESSAGE_FILE),
            "extramsg=\"Insufficient capacity for update. Please make sure the volume has at "
            "least 3.00 MB available.\"\n");
  EXPECT_TRUE(logged_exact(sb, "[CheckPackageSize] Find [1] internal volume, external volume count= [0]"));
  EXPECT_TRUE(logged_exact(sb, "CheckPackageSize, err=-1"));
}

TEST(PackageSize, AnyRoomyInternalVolumePasses) {
  vtest::Sandbox sb;
  updtest::mount_tmpfs(sb, "/volumeUSB2/usbshare", 64);
  updtest::mount_tmpfs(sb, "/volume1", 64);
  updtest::mount_tmpfs(sb, "/volume2", 8192, /*readOnly=*/true);  // not listed
  updtest::mount_tmpfs(sb, "/volume3", 8192);
  sb.enter();
  EXPECT_EQ(CheckPackageSize(2048), 1);
  EXPECT_TRUE(logged_exact(sb, "[CheckPackageSize] Find [3] internal volume, external volume count= [1]"));
  EXPECT_FALSE(sb.exists(UPDT_MESSAGE_FILE));
}

}  // namespace
