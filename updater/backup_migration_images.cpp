// Keeps the new boot files inside the installed system for system migration.
#include <sys/stat.h>
#include <sys/statfs.h>

#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/shared_dir.h"
#include "updater/internal/mount_table.h"
#include "updater/internal/updt_util.h"
#include "corelib/internal/shell_quote.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

constexpr int kNameBufferSize = 1024;

// Logs when the files will not fit, but the copy is tried either way. False
// only when the installed system's file system cannot be asked at all.
bool estimate_space(const char *names, int nFiles) {
  struct statfs sfs;
  if (::statfs(UPDT_TMP_ROOT, &sfs) != 0) {
    VEXA_LOG("failed to statfs %s", UPDT_TMP_ROOT);
    VEXA_LOG("not enough space for backup vexa image.");
    return false;
  }
  int64_t space = static_cast<int64_t>(sfs.f_bavail) * static_cast<int64_t>(sfs.f_bsize);
  for (int i = 0; i < nFiles; ++i) {
    const char *name = names + i * UPDT_SYSTEM_PATCH_FILE_SIZE;
    struct stat st;
    if (::lstat(updt::update_dir_file(name).c_str(), &st) != 0) {
      VEXA_LOG("can't stat file %s", name);
      return true;
    }
    space -= static_cast<int64_t>(st.st_blocks) * 512;
  }
  if (space < 0) VEXA_LOG("not enough space.");
  return true;
}

void copy_files(const char *names, int nFiles, const std::string &target) {
  // ".vexa" of the installed system is a real directory, never a link that
  // would take the removal and the copies elsewhere.
  const std::string parent = target.substr(0, target.rfind('/'));
  struct stat st;
  if (::lstat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) (void)vexa::remove_name(parent.c_str());
  std::string cmd = "/bin/rm -rf " + vexa::shell_quote(target);
  int ret = updt::shell_status(cmd.c_str());
  if (ret != 0) {
    VEXA_LOG("fail to clear vexa boot folder (%s). WEXITSTATUS()=%d", target.c_str(), ret);
  }
  cmd = "/bin/mkdir -p " + vexa::shell_quote(target);
  ret = updt::shell_status(cmd.c_str());
  if (ret != 0) {
    VEXA_LOG("fail to create vexa boot folder (%s). WEXITSTATUS()=%d", target.c_str(), ret);
    VEXA_LOG("fail to make vexa boot folder (%s).", target.c_str());
    return;
  }
  for (int i = 0; i < nFiles; ++i) {
    const char *name = names + i * UPDT_SYSTEM_PATCH_FILE_SIZE;
    const std::string path = updt::update_dir_file(name);
    cmd = "/bin/cp -f " + vexa::shell_quote(name) + " " + vexa::shell_quote(target);
    // Only the update's own files are copied, never what a link points at.
    ret = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? updt::shell_status(cmd.c_str()) : 1;
    if (ret != 0) {
      VEXA_LOG("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d", name,
               target.c_str(), ret);
      VEXA_LOG("fail to back up image to %s", target.c_str());
      return;
    }
  }
  VEXA_LOG("successfully backup image for System Migration in path (%s).", target.c_str());
}

}  // namespace

extern "C" void UPDTBackupMigrationImages(void) {
  char names[kNameBufferSize];
  int nFiles = 0;
  if (UPDTSystemPatchFileGet(names, sizeof names, &nFiles) != 0) {
    VEXA_LOG("fail to get system patch file names");
  } else if (UPDTMountRootPartition(UPDTSystemDevicePath(), UPDT_TMP_ROOT) != 0) {
    VEXA_LOG("fail to mount root partition at %s", UPDT_TMP_ROOT);
  } else if (estimate_space(names, nFiles)) {
    copy_files(names, nFiles, std::string(UPDT_TMP_ROOT) + UPDT_MIGRATION_DIR);
  }
  (void)UPDTUmountRootPartition(UPDT_TMP_ROOT);
}
