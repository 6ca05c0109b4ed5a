// The image copies read their source only as a regular file at that very
// name: a link (to a file, a directory, nowhere), a FIFO, a device or a
// directory at the source is refused before anything is written, and a
// FIFO without a writer never holds the copy up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bootmedia/flash_patch.h"
#include "platform/device_io.h"
#include "sandbox/sandbox.h"

namespace {

constexpr const char *kSource = "/volume1/upd@te/zImage";
constexpr const char *kTarget = "/tmp/target";
constexpr const char *kOutside = "/etc/secret.hashes";
const std::string kOutsideText = "root:$6$salt$hash:19000:0:99999:7:::\n";
const std::string kTargetText = "old image";

struct Case {
  const char *name;
  const char *make;  // shell lines making kSource
  int result;        // of both copies
};

const Case kCases[] = {
    {"regular file", "printf %s \"$(cat /etc/secret.hashes)\" > /volume1/upd@te/zImage", 0},
    {"link to a file outside", "ln -s /etc/secret.hashes /volume1/upd@te/zImage", -1},
    {"link to a directory", "ln -s /etc /volume1/upd@te/zImage", -1},
    {"dangling link", "ln -s /etc/none /volume1/upd@te/zImage", -1},
    {"link to a device", "ln -s /dev/null /volume1/upd@te/zImage", -1},
    {"FIFO without a writer", "mkfifo /volume1/upd@te/zImage", -1},
    {"character device", "mknod /volume1/upd@te/zImage c 1 3", -1},
    {"directory", "mkdir /volume1/upd@te/zImage", -1},
};

class ImageSource : public ::testing::Test {
 protected:
  void SetUp() override {
    sb.write(kOutside, kOutsideText);
    sb.mkdir("/volume1/upd@te");
    sb.enter();
  }

  // kSource as the case makes it; kTarget holding `target`.
  void make(const Case &c, const std::string &target) {
    ASSERT_EQ(std::system("rm -rf /volume1/upd@te/zImage"), 0);
    ASSERT_EQ(std::system(c.make), 0);
    sb.write(kTarget, target);
  }

  vtest::Sandbox sb;
};

TEST_F(ImageSource, BootPartitionCopyReadsOnlyARegularFile) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    make(c, kTargetText);
    EXPECT_EQ(VEXAFileCopy(kSource, kTarget), c.result);
    EXPECT_EQ(sb.read(kTarget), c.result == 0 ? kOutsideText.substr(0, kOutsideText.size() - 1)
                                              : kTargetText);
    EXPECT_EQ(sb.read(kOutside), kOutsideText);
  }
}

// The target stands for an erased flash partition (a simulated device);
// after the copy the image is compared with it.
TEST_F(ImageSource, FlashCopyReadsOnlyARegularFile) {
  const std::string image = kOutsideText.substr(0, kOutsideText.size() - 1);
  const std::string erased(4096, '\xFF');
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    make(c, erased);
    EXPECT_EQ(UPDTCopyFile(kSource, kTarget, static_cast<long long>(image.size()), 4096), c.result);
    EXPECT_EQ(sb.read(kTarget), c.result == 0 ? image + erased.substr(image.size()) : erased);
    // The read-back comparison reads the image the same way.
    EXPECT_EQ(UPDTVerifyFile(kSource, kTarget, static_cast<long long>(image.size()), 4096), c.result);
    EXPECT_EQ(sb.read(kOutside), kOutsideText);
  }
}

}  // namespace
