// The update run: analysis, boot media, staging, result, with rollback and cleanup.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <bootmedia/boot_images.h>
#include <bootmedia/boot_lock.h>
#include <bootmedia/context.h>
#include <bootmedia/flash_patch.h>
#include <bootmedia/mtd.h>
#include <bootmedia/patch_info.h>
#include <bootmedia/recovery.h>
#include <confupgrade/config_upgrade.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/sha256.h"
#include "updater/driver.h"
#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/internal/boot_media_setup.h"
#include "updater/internal/history.h"
#include "updater/internal/journal_trust.h"
#include "updater/internal/run_journal.h"
#include "updater/internal/update_checks.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/signature.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

constexpr const char *kRebootMessage = "Please reboot the system and upgrade immediately.";

constexpr const char *kRecoveredMessage = "recovered an interrupted update";
// A rollback that could change nothing: what the flash holds then.
constexpr const char *kFlashNewMessage =
    "The rollback changed nothing: the flash holds the new images, complete and verified.";

// "4.0-2198"
std::string version_text(const UPDT_VERSION &v) {
  if (v.buildNumber == 0) return {};
  return std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion) + "-" +
         std::to_string(v.buildNumber);
}

// One update run: its options, its stage letter and result, its update
// directory and flash directory device (kept here; gszUpdateDir and
// gszDevMtdPartition are their process-wide record), the flash directory it
// read, and its journal.
class UpdateRun {
 public:
  UpdateRun(bool blUsbBoot, const UPDT_RUN_OPTIONS &opts) : usbBoot_(blUsbBoot), opts_(opts) {}
  int run(const char *szProgram);
  int run_locked(const char *szProgram);

 private:
  enum class Next { kStageC, kRollback, kCleanup, kEnd };

  void report(char stage, int value) {
    stage_ = stage;
    (void)UPDTProgressWrite(stage, value);
  }
  bool skip_checks() const { return opts_.blReinstall || gblGroupUpdate; }

  bool enter_update_dir(const char *szProgram);
  bool reserve_buffer();
  Next boot_partition();
  Next flash();
  Next stage_archive();
  bool check_flash_directory();
  bool check_flash_images();
  bool roll_back();
  bool restore_boot_images();
  void release_buffer();
  // The journal: read at the start, rewritten at each step that matters.
  std::string journal_path() const { return updateDir_ + "/" + UPDT_JOURNAL_FILE; }
  bool read_journal();
  bool journal_trusted() const;
  bool set_state(updt::RunJournal::State state, const char *step, int ended = -1);
  void end_journal();
  bool recover();
  bool recover_flash();
  bool recover_boot_images();
  bool recovered();
  void history(int code) const;

  bool usbBoot_;
  UPDT_RUN_OPTIONS opts_;
  char stage_ = 'A';
  int result_ = UPDT_OK;
  UPDT_VERSION version_{};
  std::string updateDir_;    // absolute, once entered
  std::string flashDevice_;  // "" on boot-partition appliances
  std::unique_ptr<VEXA_FIS_DESC[]> fis_;  // flash partition directory
  int fisCount_ = 0;
  // Boot partition: the new images were installed and are to be taken
  // back at the rollback (verification or staging failed).
  bool restoreImages_ = false;
  updt::RunJournal journal_;
  std::string journalDigest_;  // SHA-256 of the journal this run read or wrote last
  bool recovered_ = false;  // this run put back an interrupted one's originals
  bool bufferReserved_ = false;
  bool rolledBack_ = false;
  bool programmed_ = false;  // UPDTDoPatch wrote and verified every marked row
  bool flashNew_ = false;    // after a failed rollback: the flash as programmed
  std::string started_ = updt::time_stamp();
  std::string from_;
};

// Reads the journal an earlier run left; one that did not end is entered in
// the history now. False (result 18, nothing touched) when it is there but
// cannot be understood: the saved originals it may describe are kept.
bool UpdateRun::read_journal() {
  if (!updt::journal_read(journal_path(), journal_)) {
    VEXA_LOG("the run journal %s cannot be read; nothing is written", journal_path().c_str());
    journal_ = updt::RunJournal{};  // left as it is
    result_ = UPDT_ERR_GET_PARTITION;
    return false;
  }
  // Only a journal this updater wrote may have the flash written from the
  // saved copies it describes: one that came with the update directory is
  // no journal at all.
  if (journal_.unfinished() && !journal_trusted()) {
    VEXA_LOG("the run journal %s was not written by this appliance's updater; it is ignored",
             journal_path().c_str());
    journal_ = updt::RunJournal{};
    return true;
  }
  // One of ours that names another flash directory than this appliance's:
  // its saves may be the only originals, so nothing is written.
  if (journal_.unfinished() && !usbBoot_ && journal_.dirDev != flashDevice_) {
    VEXA_LOG("the run journal names the flash directory [%s], this appliance's is [%s]; "
             "nothing is written",
             journal_.dirDev.c_str(), flashDevice_.c_str());
    journal_ = updt::RunJournal{};  // left as it is
    result_ = UPDT_ERR_GET_PARTITION;
    return false;
  }
  journalDigest_ = journal_.digest;
  if (journal_.interrupted()) {
    VEXA_LOG("an earlier update run (started %s) did not end: %s", journal_.started.c_str(),
             updt::state_name(journal_.state));
    updt::history_append(journal_.started, journal_.from, journal_.to, "interrupted", -1, false);
    // A killed run may have left the boot partition mounted: no later
    // mount would succeed.
    if (usbBoot_ && VEXABootUnmountLeftover() != 0) {
      VEXA_LOG("fail to take down the boot partition's mount left by the interrupted run [%m]");
    }
  }
  return true;
}

// The journal's digest is on the updater's record.
bool UpdateRun::journal_trusted() const {
  const std::vector<std::string> trusted = updt::trusted_journals();
  return std::find(trusted.begin(), trusted.end(), journal_.digest) != trusted.end();
}

// A journal that says the boot media may differ from the originals is on
// the updater's record before it is in place (with the one it replaces, so
// that a kill in between leaves a journal on the record), and alone on it
// afterwards; any other journal takes the record away.
bool UpdateRun::set_state(updt::RunJournal::State state, const char *step, int ended) {
  journal_.state = state;
  journal_.step = step ? step : "";
  journal_.started = started_;
  journal_.from = from_;
  journal_.to = version_text(version_);
  journal_.ended = ended;
  const std::string text = updt::journal_text(journal_);
  vexa::Sha256 h;
  h.update(text.data(), text.size());
  const std::string digest = h.hex();
  const bool unfinished = journal_.unfinished();
  if (unfinished) {
    std::vector<std::string> both{digest};
    if (!journalDigest_.empty() && journalDigest_ != digest) both.push_back(journalDigest_);
    if (!updt::trust_journals(both)) {
      VEXA_LOG("fail to write the journal record %s [%m]", UPDT_JOURNAL_TRUST_FILE);
      return false;
    }
  }
  if (!updt::journal_write(journal_path(), text)) {
    VEXA_LOG("fail to write the run journal %s [%m]", journal_path().c_str());
    return false;
  }
  journalDigest_ = digest;
  if (unfinished ? !updt::trust_journals({digest}) : !updt::trust_none()) {
    VEXA_LOG("fail to update the journal record %s [%m]", UPDT_JOURNAL_TRUST_FILE);
  }
  return true;
}

// A run that ends without having cleaned up says so in its journal, so that
// the next run does not count it as interrupted: one that may have left the
// boot media changed keeps its state (the next run puts the originals
// back), one that had not changed them is clean (its saves stay).
void UpdateRun::end_journal() {
  using State = updt::RunJournal::State;
  if (journal_.state == State::kNone || journal_.state == State::kClean) return;
  const int code = result_ >= 0 && result_ <= 255 ? result_ : 255;
  if (journal_.unfinished()) {
    const std::string step = journal_.step;
    (void)set_state(journal_.state, step.c_str(), code);
  } else {
    (void)set_state(State::kClean, "ended before the boot media were changed", code);
  }
}

void UpdateRun::history(int code) const {
  const char *outcome = code == UPDT_OK ? "updated"
                        : rolledBack_ ? "rolled-back"
                        : flashNew_   ? "flash-new"
                                      : "failed";
  updt::history_append(started_, from_, version_text(version_), outcome, code, recovered_);
}

// An interrupted run changed the flash: the saved originals go back first.
bool UpdateRun::recover_flash() {
  VEXA_LOG("an interrupted update left the flash changed; putting the saved partitions back");
  if (journal_.parts.empty() || journal_.dirDev.empty() ||
      UPDTRecoverFlash(journal_.parts.data(), static_cast<int>(journal_.parts.size()),
                       journal_.dirDev.c_str()) != 0) {
    VEXA_LOG("fail to recover the interrupted update; the saved partitions stay in %s/%s",
             updateDir_.c_str(), UPDT_FLASH_BACKUP_DIR);
    result_ = UPDT_ERR_UPDATE;
    return false;
  }
  return recovered();
}

// The originals are back: said in the system log and the update log, and
// the journal goes on from the saved state.
bool UpdateRun::recovered() {
  recovered_ = true;
  VEXA_LOG("%s", kRecoveredMessage);
  UPDTLogAppend(kRecoveredMessage);
  return set_state(updt::RunJournal::State::kSaved, "recovered");
}

// Before anything else: an earlier run that changed the boot media and did
// not end has its saved originals put back. False when they could not be
// (the journal and the saved copies stay for the next run).
bool UpdateRun::recover() {
  if (!journal_.unfinished()) return true;
  if (!reserve_buffer()) return false;
  if (!usbBoot_) return recover_flash();
  if (VEXABootPartUnlock() != 0) {
    VEXA_LOG("fail to unlock boot partition");
    result_ = UPDT_ERR_BOOT_VERIFY;
    return false;
  }
  bool ok = recover_boot_images();
  (void)VEXABootPartLock();
  return ok;
}

// The same for the boot partition's images (unlocked by the caller).
bool UpdateRun::recover_boot_images() {
  VEXA_LOG("an interrupted update left the boot partition changed; putting the saved images back");
  if (VEXABootRecoverImages(journal_.images.data(), static_cast<int>(journal_.images.size())) !=
      0) {
    VEXA_LOG("fail to recover the interrupted update; the saved images stay in %s/%s", gszVolume,
             VEXA_BOOT_BACKUP_DIR);
    result_ = UPDT_ERR_BOOT_VERIFY;
    return false;
  }
  return recovered();
}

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
  updateDir_ = gszUpdateDir;
  // From here on the boot media have the directory, as a copy.
  updt::set_boot_context(true);
  report('A', 10);
  return true;
}

bool UpdateRun::reserve_buffer() {
  if (bufferReserved_) return true;
  bufferReserved_ = true;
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
  if (!gblGroupUpdate) {
    // The boot partition holds the originals here (untouched, or put back
    // above): they are saved and described before anything is installed.
    UPDT_SAVED_IMAGE images[UPDT_PATCH_INFO_MAX + 1];
    int n = -1;
    bool ok = set_state(updt::RunJournal::State::kSaving, "saving the boot images");
    if (ok && VEXABootBackupImages() != 0) {
      VEXA_LOG("failed to backup images");
      ok = false;
    }
    if (ok && (n = VEXABootDescribeBackup(images, UPDT_PATCH_INFO_MAX + 1)) < 0) ok = false;
    if (ok) {
      journal_.images.assign(images, images + n);
      ok = set_state(updt::RunJournal::State::kFlashing, "installing the boot images");
    }
    if (!ok) {
      (void)VEXABootPartLock();
      result_ = UPDT_ERR_BKP_BOOTMEDIA;
      return Next::kEnd;
    }
  }
  report('P', 40);
  if (VEXABootInstallImages(opts_.blReinstall) != 0) {
    VEXA_LOG("failed to install images");
    // Never in a group update: nothing was saved to put back. Once they are
    // back the run has ended cleanly; otherwise the next run puts them back.
    if (!gblGroupUpdate && VEXABootRestoreImages() == 0) {
      rolledBack_ = true;
      (void)set_state(updt::RunJournal::State::kClean, "images restored");
    }
    (void)VEXABootPartLock();
    result_ = UPDT_ERR_BOOTMEDIA_SPACE;
    return Next::kEnd;
  }
  report('P', 60);
  if (!skip_checks() && VEXABootVerifyPatch() != 0) {
    VEXA_LOG("failed to verify images");
    // Rolled back: the saved images (and list) go back, not the damaged new
    // ones; when that fails, the rollback tries once more.
    if (VEXABootRestoreImages() != 0) restoreImages_ = true;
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
  result_ = updt::read_flash_directory(flashDevice_.c_str(), fis_, fisCount_);
  if (result_ != UPDT_OK) return Next::kEnd;
  const VEXA_FIS_DESC *entries = fis_.get();
  report('P', 10);
  if (UPDTInitPatchInfo(entries, fisCount_) < 0) {
    VEXA_LOG("fail to initialize patch info ");
    result_ = UPDT_ERR_BOOTMEDIA_OP;
    return Next::kEnd;
  }
  report('P', 20);
  if (!gblGroupUpdate) {
    // After a recovery the flash is as saved: the same backup serves.
    bool ok = true;
    if (!recovered_) {
      std::vector<UPDT_SAVED_PARTITION> parts(static_cast<size_t>(fisCount_));
      ok = set_state(updt::RunJournal::State::kSaving, "saving the flash");
      if (ok && UPDTBackupOldPartition(entries, fisCount_) < 0) {
        VEXA_LOG("fail to backup old patch info ");
        ok = false;
      }
      if (ok && UPDTDescribeFlashBackup(entries, fisCount_, parts.data()) != 0) ok = false;
      if (ok) {
        journal_.parts = std::move(parts);
        journal_.dirDev = flashDevice_;
      }
    }
    if (ok) ok = set_state(updt::RunJournal::State::kFlashing, "programming the flash");
    if (!ok) {
      result_ = UPDT_ERR_BKP_BOOTMEDIA;
      return Next::kEnd;
    }
  }
  report('P', 60);
  if (UPDTDoPatch(entries, fisCount_) < 0) {
    VEXA_LOG("fail to patch new binaries!!");
    result_ = UPDT_ERR_UPDATE;
    return Next::kRollback;
  }
  report('P', 100);
  programmed_ = true;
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
  (void)set_state(updt::RunJournal::State::kRollingBack, "rolling back");
  if (usbBoot_) {
    // A failed verification restored the images already, under its lock.
    if (!restoreImages_ || restore_boot_images()) return true;
    VEXA_LOG("fail to restore the boot images; the saved ones stay in %s/%s", gszVolume,
             VEXA_BOOT_BACKUP_DIR);
    return false;
  }
  UPDT_ROLLBACK_RESULT left{};
  if (UPDTRollBackEx(fis_.get(), fisCount_, &left) == 0) return true;
  VEXA_LOG("UPDTRollBack() fail");
  // A rollback that changed no row leaves the flash as the programming
  // wrote and verified it: the new images with their directory entries.
  flashNew_ = programmed_ && left.untouched == left.marked;
  if (flashNew_) {
    VEXA_LOG("%s", kFlashNewMessage);
    UPDTLogAppend(kFlashNewMessage);
  }
  return false;
}

int UpdateRun::run(const char *szProgram) {
  {
    UPDT_VERSION installed{};
    int rc = 0;
    if (UPDTReadSystemVersion("/", &installed, &rc) == 0) from_ = version_text(installed);
  }
  return run_locked(szProgram);
}

int UpdateRun::run_locked(const char *szProgram) {
  if (!usbBoot_) gblJunior = VEXAIsJunior();
  flashDevice_ = updt::select_plan(usbBoot_, gblJunior);
  vexa::UniqueFd startDir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!startDir) {
    int err = errno;
    VEXA_LOG("fail to open current directory. errno=%d, %s", err, std::strerror(err));
    result_ = UPDT_ERR_OPEN_CWD;
  } else {
    Next next = Next::kEnd;
    if (enter_update_dir(szProgram) && read_journal() && recover()) {
      // The manifest and its signature, before anything is written (-r and
      // -g skip the analysis, never this), then the analysis and the images:
      // the checks vexaupdate-plan makes, in the same order.
      updt::UpdateChecks checks;
      checks.analysis = !skip_checks();
      checks.networkInstall = gblNetworkInstall;
      result_ = updt::check_update(updateDir_.c_str(), checks, [this] {
        if (!skip_checks()) report('A', 100);
        if (!reserve_buffer()) return result_;
        report('P', 0);
        return static_cast<int>(UPDT_OK);
      });
      version_ = checks.version;
      if (result_ == UPDT_OK) {
        if (VEXARedBootUpdCheckAndApply() != 0) {
          VEXA_LOG("fail to check if the uboot update is needed");
          result_ = UPDT_ERR_BOOTMEDIA_OP;
        } else {
          next = usbBoot_ ? boot_partition() : flash();
        }
        if (next == Next::kStageC) next = stage_archive();
      }
      char path[UPDT_UPDATE_DIR_SIZE + 16];
      std::snprintf(path, sizeof path, "%s/%s", updateDir_.c_str(), "b@ckup");
      bool restored = true;
      if (next == Next::kRollback) {
        restored = roll_back();
        rolledBack_ = restored;
      }
      // The flash saves go after a success and after every complete
      // rollback: the journal first says the run ended cleanly, then the
      // saves go, then the journal. After an earlier failure they stay, and
      // after a rollback that did not bring everything back they are the
      // only copy of the old partitions: kept, with the journal that lets
      // the next run put them back, and where they are is logged.
      if (!restored) {
        if (!usbBoot_) {
          VEXA_LOG("the flash is not back to its old contents; the saved partitions stay in %s",
                   path);
        }
      } else if (next == Next::kRollback || next == Next::kCleanup) {
        // While the journal says otherwise, the saves are what the next
        // run recovers from: they stay.
        if (journal_.state != updt::RunJournal::State::kNone &&
            !set_state(updt::RunJournal::State::kClean, "done")) {
          VEXA_LOG("the run journal cannot say that the run ended; the saves stay in %s", path);
        } else {
          int ret = VLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr);
          if (ret != 0) VEXA_LOG("fail to remove %s [%d]", path, ret);
          if (ret == 0 && ::unlink(journal_path().c_str()) != 0 && errno != ENOENT) {
            VEXA_LOG("fail to remove %s [%m]", journal_path().c_str());
          }
        }
      }
    }
    release_buffer();
    fis_.reset();
    if (::fchdir(startDir.get()) != 0) result_ = UPDT_ERR_RETURN_CWD;
    end_journal();
    startDir.reset();
  }
  if (result_ != UPDT_OK) {
    char text[64];
    std::snprintf(text, sizeof text, "Failed to accomplish the update! (errno = %d)", result_);
    VEXA_LOG("%s", text);
    UPDTLogAppend(text);
  }
  history(result_);
  report(stage_, -result_);
  return result_;
}

}  // namespace

extern "C" int UPDTUpdateRun(const char *szProgram, int blUsbBoot, const UPDT_RUN_OPTIONS *pOpts) try {
  UPDT_RUN_OPTIONS opts{};
  if (pOpts) opts = *pOpts;
  UpdateRun run(blUsbBoot != 0, opts);
  return run.run(szProgram);
} VEXA_ENTRY_CATCH(-1)
