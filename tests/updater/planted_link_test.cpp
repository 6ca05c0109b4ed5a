// Links planted in /tmp, which every process of the appliance can write to,
// at every fixed name the system uses there, and on the data volume and in
// the update directory (the users' shares, an uploaded package) at every
// name the updater writes or reads there: a link to a file outside, a link
// to a directory outside, and a dangling link. Whatever the system does with
// that name, nothing outside changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <vlibc/lock.h>

#include "tests/bootmedia/flash_fixture.h"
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
  std::set<std::string> names;
  if (DIR *d = ::opendir(here(sb, kVictimDir).c_str())) {
    while (dirent *e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "keep"}));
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

// Something stands at the name, and it is not a link.
bool real(vtest::Sandbox &sb, const std::string &path) {
  struct stat st{};
  return ::lstat(sb.host_path(path).c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

const Target kTargets[] = {Target::kFile, Target::kDir, Target::kDangling};

// Every name the updater writes on the volume, planted at once; the run
// succeeds and each name holds what the update put there.
TEST(PlantedLink, NothingOutsideTheVolumeChanges) {
  enum class Run { kBootDecompress, kFlashDecompress, kFlashMove };
  for (Run run : {Run::kBootDecompress, Run::kFlashDecompress, Run::kFlashMove}) {
    for (Target t : kTargets) {
      SCOPED_TRACE(std::string(run == Run::kBootDecompress    ? "boot partition, decompressed"
                               : run == Run::kFlashDecompress ? "flash, decompressed"
                                                              : "flash, moved") +
                   " -> " + target_path(t));
      Appliance a(run == Run::kBootDecompress ? Boot::kBootPartition : Boot::kStandardFlash);
      updtest::Version v = updtest::newer_update();
      if (run == Run::kFlashMove) v.extractKB = 0;  // no sizes: the archive is moved
      a.add_update(v);
      plant_victims(a.sb);
      std::vector<std::string> names = {"/volume1/VexaUpgradePackages",
                                        "/volume1/VexaUpgradeIndexdb.tgz"};
      if (run == Run::kFlashMove) {
        names.push_back("/volume1/VexaUpgrade.tar.gz");
      } else {
        // The group installation unpacks its tools below the volume.
        a.sb.write("/tmp/lock.grinst", "");
        a.sb.mkdir("/volume1/usr/vexa/bin");
        a.sb.mkdir("/volume1/lib/modules");
        for (const char *n : {"/volume1/VexaUpgrade.tar", "/volume1/sbin",
                              "/volume1/usr/vexa/bin/spacetool", "/volume1/lib/modules/dm-mod.ko"}) {
          names.push_back(n);
        }
      }
      if (run == Run::kBootDecompress) names.push_back("/volume1/vexab@ckup");
      for (const std::string &n : names) a.sb.symlink(target_path(t), n);

      updtest::Outcome o = a.run();

      EXPECT_EQ(o.status, 0);
      expect_victims_untouched(a.sb);
      for (const std::string &n : names) EXPECT_TRUE(real(a.sb, n)) << n;
      if (run == Run::kFlashMove) {
        EXPECT_TRUE(real(a.sb, "/volume1/VexaUpgradePackages/pkg1.spk"));
      } else {
        EXPECT_EQ(a.sb.read("/volume1/VexaUpgrade.tar"), a.tar());
        EXPECT_TRUE(real(a.sb, "/volume1/sbin/lvm"));
      }
      if (run == Run::kBootDecompress) {
        EXPECT_EQ(a.sb.read("/volume1/vexab@ckup/zImage"), btest::pattern(300000, 1));
      }
    }
  }
}

// Links in the update directory: an image that is a link is refused before
// anything is written (19), an archive that is a link fails the staging
// (26, the boot media rolled back), a package directory or index database
// that is a link is not moved, the flash backups are made in a directory of
// their own. Nothing the links point at is read onto the appliance.
TEST(PlantedLink, NothingOutsideTheUpdateIsRead) {
  struct Case {
    std::vector<std::string> names;  // in the update directory
    Boot boot;
    int status;
  };
  const Case cases[] = {
      {{"zImage"}, Boot::kStandardFlash, 19},
      {{"zImage"}, Boot::kBootPartition, 19},
      {{"checksum.vexa"}, Boot::kBootPartition, 19},
      {{"hda1.tgz"}, Boot::kStandardFlash, 26},
      {{"packages", "indexdb.tgz", "b@ckup"}, Boot::kStandardFlash, 0},
  };
  for (const Case &c : cases) {
    for (Target t : kTargets) {
      SCOPED_TRACE(c.names.front() + (c.boot == Boot::kBootPartition ? " (boot partition)" : " (flash)") +
                   " -> " + target_path(t));
      Appliance a(c.boot);
      a.add_update(updtest::newer_update());
      plant_victims(a.sb);
      for (const std::string &n : c.names) {
        std::string path = std::string(Appliance::kUpdateDir) + "/" + n;
        ASSERT_EQ(std::system(("rm -rf '" + a.sb.host_path(path) + "'").c_str()), 0);
        a.sb.symlink(target_path(t), path);
      }
      auto flash = a.flash();
      std::string boot = c.boot == Boot::kBootPartition
                             ? a.sb.read("/var/lib/images/vexaboot2.img") : "";

      updtest::Outcome o = a.run();

      EXPECT_EQ(o.status, c.status);
      expect_victims_untouched(a.sb);
      std::vector<std::string> absent = {"/volume1/VexaUpgradePackages",
                                         "/volume1/VexaUpgradeIndexdb.tgz"};
      if (c.status != 0) {
        // Refused: the boot media as they were, nothing staged.
        EXPECT_TRUE(btest::same_flash(a.flash(), flash));
        if (c.boot == Boot::kBootPartition) {
          EXPECT_TRUE(a.sb.read("/var/lib/images/vexaboot2.img") == boot);
        }
        absent.push_back("/volume1/VexaUpgrade.tar");
        absent.push_back("/volume1/VexaUpgrade.tar.gz");
      } else {
        EXPECT_EQ(a.sb.read("/volume1/VexaUpgrade.tar"), a.tar());
      }
      for (const std::string &staged : absent) {
        struct stat st{};
        EXPECT_NE(::lstat(a.sb.host_path(staged).c_str(), &st), 0) << staged;
      }
    }
  }
}

}  // namespace
