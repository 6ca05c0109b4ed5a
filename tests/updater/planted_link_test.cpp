// Links planted in /tmp, which every process of the appliance can write to,
// at every fixed name the system uses there: a link to a file outside /tmp,
// a link to a directory outside /tmp, and a dangling link. Whatever the
// system does with that name, nothing outside /tmp changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <vlibc/lock.h>

#include "tests/updater/appliance_fixture.h"
#include "updater/report.h"

namespace {

using updtest::Appliance;
using updtest::Boot;

// Stands for /etc/shadow (which the migrations of a real run rewrite themselves).
constexpr const char *kShadow = "/etc/secret.hashes";
constexpr const char *kShadowText = "root:$6$salt$hash:19000:0:99999:7:::\n";
constexpr const char *kVictimDir = "/etc/victimdir";
constexpr const char *kDanglingTarget = "/etc/created-through-a-link";

enum class Target { kFile, kDir, kDangling };
enum class Action {
  kProgress,  // a progress report
  kMessage,   // the extra message
  kLock,      // taking and giving back a lock file
  kBootRun,   // a whole update of a boot-partition appliance
  kFlashRun,  // a whole update of a flash appliance, boot loader included
};

struct Case {
  const char *name;  // planted link
  Target target;
  Action action;
  bool replaced;  // a fixed name others read: a real file or directory afterwards
};

const char *target_path(Target t) {
  switch (t) {
    case Target::kFile: return kShadow;
    case Target::kDir: return kVictimDir;
    case Target::kDangling: return kDanglingTarget;
  }
  return "";
}

// A path for system calls of the test itself: plain once the sandbox is entered.
std::string here(vtest::Sandbox &sb, const std::string &path) {
  return sb.entered() ? path : sb.host_path(path);
}

void plant_victims(vtest::Sandbox &sb) {
  sb.write(kShadow, kShadowText, 0640);
  sb.write(std::string(kVictimDir) + "/keep", "keep\n");
}

// Nothing outside /tmp changed: the file, the directory, no new target.
void expect_victims_untouched(vtest::Sandbox &sb) {
  EXPECT_EQ(sb.read(kShadow), kShadowText);
  struct stat st{};
  ASSERT_EQ(::stat(here(sb, kShadow).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  for (const char *extra : {"/lock_vexainfo", "/lock_pw", "/zImage", "/checksum.vexa"}) {
    EXPECT_FALSE(sb.exists(std::string(kVictimDir) + extra)) << extra;
  }
  EXPECT_EQ(sb.read(std::string(kVictimDir) + "/keep"), "keep\n");
  EXPECT_FALSE(sb.exists(kDanglingTarget));
  struct stat lst{};
  EXPECT_NE(::lstat(here(sb, kDanglingTarget).c_str(), &lst), 0);
}

bool is_link(vtest::Sandbox &sb, const std::string &path) {
  struct stat st{};
  return ::lstat(here(sb, path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// In-process actions: the sandbox is entered, plain paths from here on.
void act_in_process(vtest::Sandbox &sb, Action action) {
  sb.enter();
  switch (action) {
    case Action::kProgress:
      EXPECT_EQ(UPDTProgressWrite('P', 40), 0);
      break;
    case Action::kMessage:
      EXPECT_EQ(UPDTMessageSet("Please reboot the system and upgrade immediately."), 1);
      break;
    case Action::kLock:
      EXPECT_EQ(VLIBCFileLock(0x806, 0), 0);
      EXPECT_EQ(VLIBCFileLock(0x15, 0), 0);
      EXPECT_EQ(VLIBCFileUnlock(0x815), 0);
      break;
    default:
      break;
  }
}

TEST(PlantedLink, NothingOutsideTmpChanges) {
  const Case cases[] = {
      {"/tmp/update.progress", Target::kFile, Action::kProgress, true},
      {"/tmp/update.progress", Target::kDangling, Action::kProgress, true},
      {"/tmp/update.message", Target::kFile, Action::kMessage, true},
      {"/tmp/update.message", Target::kDangling, Action::kMessage, true},
      {"/tmp/lock", Target::kDir, Action::kLock, true},
      {"/tmp/lock", Target::kDangling, Action::kLock, true},
      {"/tmp/lock/lock_vexainfo", Target::kDangling, Action::kLock, true},
      {"/tmp/lock/lock_pw", Target::kFile, Action::kLock, true},
      {"/tmp/bootmnt", Target::kDir, Action::kBootRun, true},
      {"/tmp/bootmnt", Target::kDangling, Action::kBootRun, true},
      {"/tmp/cksum.tmp", Target::kFile, Action::kBootRun, false},
      {"/tmp/cksum.tmp", Target::kDangling, Action::kBootRun, false},
      {"/tmp/checksum.vexa.tmp", Target::kFile, Action::kBootRun, false},
      {"/tmp/checksum.vexa.tmp", Target::kDangling, Action::kBootRun, false},
      {"/tmp/imgbuff.tmp", Target::kFile, Action::kFlashRun, false},
      {"/tmp/imgbuff.tmp", Target::kDangling, Action::kFlashRun, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + target_path(c.target));
    if (c.action == Action::kBootRun || c.action == Action::kFlashRun) {
      Appliance a(c.action == Action::kBootRun ? Boot::kBootPartition : Boot::kStandardFlash);
      a.add_update(updtest::newer_update());
      if (c.action == Action::kFlashRun) {
        // A boot loader image that differs from flash: the padded copy is made.
        a.sb.write(std::string(Appliance::kUpdateDir) + "/RedBoot.msys", "new boot loader");
      }
      plant_victims(a.sb);
      std::string planted = a.sb.host_path(c.name);
      (void)::rmdir(planted.c_str());
      a.sb.symlink(target_path(c.target), c.name);
      updtest::Outcome o = a.run();
      EXPECT_EQ(o.status, 0);
      expect_victims_untouched(a.sb);
      if (c.replaced) {
        EXPECT_FALSE(is_link(a.sb, c.name));
      }
      continue;
    }
    vtest::Sandbox sb;
    plant_victims(sb);
    if (std::string(c.name).rfind("/tmp/lock/", 0) == 0) sb.mkdir("/tmp/lock");
    sb.symlink(target_path(c.target), c.name);
    act_in_process(sb, c.action);
    expect_victims_untouched(sb);
    if (c.replaced) {
      EXPECT_FALSE(is_link(sb, c.name));
    }
  }
}

}  // namespace
