// The update run: analysis, boot media, staging, result, with rollback and cleanup.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <bootmedia/boot_images.h>
#include <bootmedia/boot_lock.h>
#include <bootmedia/context.h>
#include <bootmedia/flash_patch.h>
#include <bootmedia/mtd.h>
#include <bootmedia/patch_info.h>
#include <confupgrade/config_upgrade.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "updater/driver.h"
#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

constexpr const char *kRebootMessage = "Please reboot the system and upgrade immediately.";

// One update run: its options, its stage letter and result, and the flash
// directory it owns.
class UpdateRun {
 public:
  UpdateRun(bool blUsbBoot, const UPDT_RUN_OPTIONS &opts) : usbBoot_(blUsbBoot), opts_(opts) {}
  int run(const char *szProgram);

 private:
  enum class Next { kStageC, kRollback, kCleanup, kEnd };

  void report(char stage, int value) {
    stage_ = stage;
    (void)UPDTProgressWrite(stage, value);
  }
  bool skip_checks() const { return opts_.blReinstall || gblGroupUpdate; }

  bool enter_update_dir(const char *szProgram);
  void set_boot_context();
  bool reserve_buffer();
  Next boot_partition();
  Next flash();
  Next stage_archive();
  bool check_flash_directory();
  bool check_flash_images();
  bool roll_back();
  bool restore_boot_images();
  void release_buffer();

  bool usbBoot_;
  UPDT_RUN_OPTIONS opts_;
  char stage_ = 'A';
  int result_ = UPDT_OK;
  UPDT_VERSION version_{};
  std::unique_ptr<VEXA_FIS_DESC[]> fis_;  // flash partition directory
  int fisCount_ = 0;
  // Boot partition: the new images were installed and are to be taken
  // back at the rollback (verification or staging failed).
  bool restoreImages_ = false;
};

// gszUpdateDir = directory of the program path (cut to fit), or
// "<volume>/upd@te" for a bare program name; then enter it.
bool UpdateRun::enter_update_dir(const char *szProgram) {
  const char *slash = szProgram ? std::strrchr(szProgram, '/') : nullptr;
  if (!slash) {
    std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s/upd@te", gszVolume);
  } else if (slash == szProgram) {
    std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "/");
  } else {
    size_t len = static_cast<size_t>(slash - szProgram);
    if (len > sizeof gszUpdateDir - 1) len = sizeof gszUpdateDir - 1;
    std::memcpy(gszUpdateDir, szProgram, len);
    gszUpdateDir[len] = '\0';
  }
  if (::chdir(gszUpdateDir) != 0) {
    int err = errno;
    VEXA_LOG("fail to chdir, errno = %d, %s", err, std::strerror(err));
    result_ = UPDT_ERR_CHDIR;
    return false;
  }
  char cwd[UPDT_UPDATE_DIR_SIZE];
  if (::getcwd(cwd, sizeof cwd)) std::memcpy(gszUpdateDir, cwd, sizeof cwd);
  report('A', 10);
  return true;
}

// The boot media work on the driver's state, handed over as one value: the
// update directory (filled in by enter_update_dir), the volume, the flash
// directory device (chosen by UPDTSelectPatchInfo), the flags, the progress
// file and UPDTExecute.
void UpdateRun::set_boot_context() {
  UPDT_BOOT_CONTEXT ctx{};
  ctx.szUpdateDir = gszUpdateDir;
  ctx.szVolume = gszVolume;
  ctx.szDevMtdPartition = gszDevMtdPartition;
  ctx.cbDevMtdPartition = sizeof gszDevMtdPartition;
  ctx.blJunior = gblJunior;
  ctx.blGroupUpdate = gblGroupUpdate;
  ctx.pfnProgress = UPDTProgressWrite;
  ctx.pfnExecute = UPDTExecute;
  UPDTBootSetContext(&ctx);
}

bool UpdateRun::reserve_buffer() {
  if (UPDTMallocMtdDriverBuffer(1) == 0) return true;
  int err = errno;
  VEXA_LOG("fail to malloc mtd driver buffer, error = %d, %s", err, std::strerror(err));
  if (err == ENOSYS) return true;  // the kernel has no such buffer to reserve
  (void)UPDTMessageSet(kRebootMessage);
  result_ = UPDT_ERR_MEMORY;
  return false;
}

void UpdateRun::release_buffer() {
  if (UPDTMallocMtdDriverBuffer(0) == 0) return;
  int err = errno;
  VEXA_LOG("fail to malloc mtd driver buffer, error = %d, %s", err, std::strerror(err));
  if (err == ENOSYS) return;
  (void)UPDTMessageSet(kRebootMessage);
  result_ = UPDT_ERR_MEMORY;
}

// Boot-partition appliances: images onto the boot partition under the boot lock.
UpdateRun::Next UpdateRun::boot_partition() {
  if (VEXABootPartUnlock() != 0) {
    VEXA_LOG("fail to unlock boot partition");
    result_ = UPDT_ERR_BOOT_VERIFY;
    return Next::kEnd;
  }
  report('P', 10);
  if (VEXABootInitPatch() != 0) {
    VEXA_LOG("fail to initialize patch info");
    (void)VEXABootPartLock();
    result_ = UPDT_ERR_BOOTMEDIA_OP;
    return Next::kEnd;
  }
  report('P', 30);
  if (!gblGroupUpdate && VEXABootBackupImages() != 0) {
    VEXA_LOG("failed to backup images");
    (void)VEXABootPartLock();
    result_ = UPDT_ERR_BKP_BOOTMEDIA;
    return Next::kEnd;
  }
  report('P', 40);
  if (VEXABootInstallImages(opts_.blReinstall) != 0) {
    VEXA_LOG("failed to install images");
    // Never in a group update: nothing was saved to put back.
    if (!gblGroupUpdate) (void)VEXABootRestoreImages();
    (void)VEXABootPartLock();
    result_ = UPDT_ERR_BOOTMEDIA_SPACE;
    return Next::kEnd;
  }
  report('P', 60);
  if (!skip_checks() && VEXABootVerifyPatch() != 0) {
    VEXA_LOG("failed to verify images");
    // Rolled back: the saved images (and list) go back, not the damaged new ones.
    (void)VEXABootRestoreImages();
    (void)VEXABootPartLock();
    result_ = UPDT_ERR_BOOT_VERIFY;
    return Next::kRollback;
  }
  report('P', 70);
  if (VEXABootPartLock() != 0) {
    // The new images are in place and verified: the update goes on.
    VEXA_LOG("fail to lock boot partition");
    result_ = UPDT_ERR_BOOT_VERIFY;
  }
  report('P', 80);
  report('P', 100);
  return Next::kStageC;
}

// Flash appliances: the changed partitions are saved, then rewritten.
UpdateRun::Next UpdateRun::flash() {
  int cbFis = 0;
  if (VEXAMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbFis) < 0) {
    VEXA_LOG("fail to get partition info");
    result_ = UPDT_ERR_GET_PARTITION;
    return Next::kEnd;
  }
  size_t nAlloc = (static_cast<size_t>(cbFis > 0 ? cbFis : 0) + VEXA_FIS_ENTRY_SIZE - 1) /
                  VEXA_FIS_ENTRY_SIZE;
  fis_.reset(new (std::nothrow) VEXA_FIS_DESC[nAlloc > 0 ? nAlloc : 1]());
  if (!fis_) {
    VEXA_LOG("malloc fail, errno = %d, %s", ENOMEM, std::strerror(ENOMEM));
    result_ = UPDT_ERR_BOOTMEDIA_SPACE;
    return Next::kEnd;
  }
  int cbRead = 0;
  fisCount_ = VEXAMTDGetPartitionInfo(gszDevMtdPartition, fis_.get(), cbFis, &cbRead);
  if (fisCount_ < 0) {
    fisCount_ = 0;
    VEXA_LOG("fail to get partition info");
    result_ = UPDT_ERR_GET_PARTITION;
    return Next::kEnd;
  }
  VEXA_LOG("number of partitions = [%d]", fisCount_);
  const VEXA_FIS_DESC *entries = fis_.get();
  for (int i = 0; i < fisCount_; ++i) {
    char name[VEXA_FIS_NAME_SIZE + 1] = {};
    std::memcpy(name, entries[i].name, VEXA_FIS_NAME_SIZE);
    VEXA_LOG("[%s]  0x%08lX  0x%08lX  0x%08lX\n", name,
             static_cast<unsigned long>(entries[i].flash_base),
             static_cast<unsigned long>(entries[i].size),
             static_cast<unsigned long>(entries[i].data_length));
  }
  // A torn directory (an interrupted earlier run) is not planned from.
  if (fisCount_ > 0 && UPDTCheckFisDirectory(entries, fisCount_) != 0) {
    VEXA_LOG("the flash partition directory is inconsistent, nothing is written");
    result_ = UPDT_ERR_GET_PARTITION;
    return Next::kEnd;
  }
  report('P', 10);
  if (UPDTInitPatchInfo(entries, fisCount_) < 0) {
    VEXA_LOG("fail to initialize patch info ");
    result_ = UPDT_ERR_BOOTMEDIA_OP;
    return Next::kEnd;
  }
  // Images that do not match the update's checksum list are never written.
  if (UPDTVerifyPatchImages() != 0) {
    VEXA_LOG("fail to verify the images against %s", VEXA_CKSUM_LIST);
    result_ = UPDT_ERR_BOOTMEDIA_OP;
    return Next::kEnd;
  }
  report('P', 20);
  if (!gblGroupUpdate && UPDTBackupOldPartition(entries, fisCount_) < 0) {
    VEXA_LOG("fail to backup old patch info ");
    result_ = UPDT_ERR_BKP_BOOTMEDIA;
    return Next::kEnd;
  }
  report('P', 60);
  if (UPDTDoPatch(entries, fisCount_) < 0) {
    VEXA_LOG("fail to patch new binaries!!");
    result_ = UPDT_ERR_UPDATE;
    return Next::kRollback;
  }
  report('P', 100);
  result_ = UPDT_OK;
  return Next::kStageC;
}

UpdateRun::Next UpdateRun::stage_archive() {
  report('C', 0);
  if (!skip_checks()) {
    if (UPDTStageSystemArchive(&version_, opts_.blDecompress) != 0) {
      result_ = UPDT_ERR_STAGE;
      restoreImages_ = usbBoot_;
      return Next::kRollback;
    }
    UPDTBackupMigrationImages();
  }
  if (!gblNetworkInstall) {
    (void)UPDTConfigUpgrade("/etc.defaults/VERSION", "all", 0);
  }
  report('C', 100);
  report('R', 0);
  VEXA_LOG("Congratulation!! The update has been completed!!");
  UPDTLogAppend("Congratulation!! The update has been completed!!");
  return result_ != UPDT_OK ? Next::kRollback : Next::kCleanup;
}

// The boot partition's saved images and list go back, under the boot lock.
bool UpdateRun::restore_boot_images() {
  if (VEXABootPartUnlock() != 0) {
    VEXA_LOG("fail to unlock boot partition");
    return false;
  }
  int rc = VEXABootRestoreImages();
  (void)VEXABootPartLock();
  return rc == 0;
}

// R1: the boot media go back to their saved contents (never in a group
// update, which saved nothing). True when they are back.
bool UpdateRun::roll_back() {
  if (gblGroupUpdate) return true;
  if (usbBoot_) {
    // A failed verification restored the images already, under its lock.
    if (!restoreImages_ || restore_boot_images()) return true;
    VEXA_LOG("fail to restore the boot images; the saved ones stay in %s/%s", gszVolume,
             VEXA_BOOT_BACKUP_DIR);
    return false;
  }
  if (UPDTRollBack(fis_.get(), fisCount_) == 0) return true;
  VEXA_LOG("UPDTRollBack() fail");
  return false;
}

int UpdateRun::run(const char *szProgram) {
  if (!usbBoot_) gblJunior = VEXAIsJunior();
  set_boot_context();
  UPDTSelectPatchInfo(usbBoot_, gblJunior);
  vexa::UniqueFd startDir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!startDir) {
    int err = errno;
    VEXA_LOG("fail to open current directory. errno=%d, %s", err, std::strerror(err));
    result_ = UPDT_ERR_OPEN_CWD;
  } else {
    Next next = Next::kEnd;
    if (enter_update_dir(szProgram)) {
      if (!skip_checks()) {
        result_ = UPDTAnalyze(gblNetworkInstall, &version_);
        if (result_ != UPDT_OK) {
          int err = errno;
          VEXA_LOG("fail to analyze, error = %d, %s", result_, std::strerror(err));
        } else {
          report('A', 100);
        }
      }
      if (result_ == UPDT_OK && reserve_buffer()) {
        report('P', 0);
        if (VEXARedBootUpdCheckAndApply() != 0) {
          VEXA_LOG("fail to check if the uboot update is needed");
          result_ = UPDT_ERR_BOOTMEDIA_OP;
        } else {
          next = usbBoot_ ? boot_partition() : flash();
        }
        if (next == Next::kStageC) next = stage_archive();
      }
      char path[UPDT_UPDATE_DIR_SIZE + 16];
      std::snprintf(path, sizeof path, "%s/%s", gszUpdateDir, "b@ckup");
      bool restored = true;
      if (next == Next::kRollback) restored = roll_back();
      // The flash saves go after a success and after every complete
      // rollback. After an earlier failure they stay, and after a rollback
      // that did not bring everything back they are the only copy of the
      // old partitions: kept, and where they are is logged.
      if (!restored && !usbBoot_) {
        VEXA_LOG("the flash is not back to its old contents; the saved partitions stay in %s",
                 path);
      } else if (next == Next::kRollback || next == Next::kCleanup) {
        int ret = VLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr);
        if (ret != 0) VEXA_LOG("fail to remove %s [%d]", path, ret);
      }
    }
    release_buffer();
    fis_.reset();
    if (::fchdir(startDir.get()) != 0) result_ = UPDT_ERR_RETURN_CWD;
    startDir.reset();
  }
  if (result_ != UPDT_OK) {
    char text[64];
    std::snprintf(text, sizeof text, "Failed to accomplish the update! (errno = %d)", result_);
    VEXA_LOG("%s", text);
    UPDTLogAppend(text);
  }
  report(stage_, -result_);
  return result_;
}

}  // namespace

extern "C" int UPDTUpdateRun(const char *szProgram, int blUsbBoot, const UPDT_RUN_OPTIONS *pOpts) {
  UPDT_RUN_OPTIONS opts{};
  if (pOpts) opts = *pOpts;
  UpdateRun run(blUsbBoot != 0, opts);
  return run.run(szProgram);
}
