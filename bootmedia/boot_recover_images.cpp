// Describing the saved boot-partition images and putting them back after an
// interrupted update (bootmedia/recovery.h).
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <platform/device_io.h>

#include "bootmedia/boot_images.h"
#include "bootmedia/flash_patch.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/recovery.h"
#include "bootmedia/internal/boot_paths.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/sha256.h"

namespace {

// Fills one record. The result is true when nothing was saved (blSaved stays 0) and false when the
// name does not fit or hashing fails.
bool describe_one(const char *file, UPDT_SAVED_IMAGE &img) {
  std::memset(&img, 0, sizeof img);
  // The name must be shorter than the field, leaving room for the terminating zero.
  if (std::strlen(file) >= sizeof img.szFile) return false;
  std::strcpy(img.szFile, file);
  std::string saved = vexa::boot::image_backup(file);
  struct stat st;
  if (::stat(saved.c_str(), &st) != 0) return errno == ENOENT;  // nothing was saved
  std::string sum = vexa::sha256_file(saved.c_str());
  if (sum.empty()) return false;
  img.blSaved = 1;
  img.llSize = st.st_size;
  std::strcpy(img.szSha256, sum.c_str());
  return true;
}

// Returns the number of records filled: one per marked row, plus the checksum list. Two marked
// rows give 3, so max must be at least 3.
int describe(UPDT_SAVED_IMAGE *images, int max) {
  int n = 0;
  for (const UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
    if (!row.fneedupdate) continue;
    if (n >= max || !describe_one(row.file, images[n])) {
      VEXA_LOG("fail to describe the saved image %s", row.file);
      return -1;
    }
    ++n;
  }
  // The checksum list is always the last record.
  if (n >= max || !describe_one(VEXA_CKSUM_LIST, images[n])) {
    VEXA_LOG("fail to describe the saved image %s", VEXA_CKSUM_LIST);
    return -1;
  }
  return n + 1;
}

// An unsaved record means the image did not exist before, so its target is removed. Finding it
// already gone counts as success.
bool put_back(const UPDT_SAVED_IMAGE &img) {
  std::string target = vexa::boot::boot_image(img.szFile);
  if (!img.blSaved) return ::unlink(target.c_str()) == 0 || errno == ENOENT;
  // A target whose hash already matches is left untouched.
  if (vexa::sha256_file(target.c_str()) == img.szSha256) return true;
  std::string saved = vexa::boot::image_backup(img.szFile);
  // Each copy is re-hashed, and up to UPDT_FLASH_ATTEMPTS copies are tried.
  for (int n = 0; n < UPDT_FLASH_ATTEMPTS; ++n) {
    if (VEXAFileCopy(saved.c_str(), target.c_str()) == 0 &&
        vexa::sha256_file(target.c_str()) == img.szSha256) {
      return true;
    }
  }
  VEXA_LOG("fail to put %s back from %s", target.c_str(), saved.c_str());
  return false;
}

int recover(const UPDT_SAVED_IMAGE *images, int count) {
  // Every saved copy is checked against its hash before any is written, so a mismatch stops
  // recovery with the partition unchanged.
  for (int i = 0; i < count; ++i) {
    if (!images[i].blSaved) continue;
    std::string saved = vexa::boot::image_backup(images[i].szFile);
    if (vexa::sha256_file(saved.c_str()) != images[i].szSha256) {
      VEXA_LOG("the saved copy %s is not the one the journal describes", saved.c_str());
      return -1;
    }
  }
  bool ok = true;
  // put_back is called before the &&, so every record is attempted even after an earlier one
  // fails.
  for (int i = 0; i < count; ++i) ok = put_back(images[i]) && ok;
  ::sync();
  return ok ? 0 : -1;
}

}  // namespace

// UMOUNT_NOFOLLOW keeps a link at the mount point from being followed.
extern "C" int VEXABootUnmountLeftover(void) {
  if (::umount2(VEXA_BOOT_MOUNT_POINT, UMOUNT_NOFOLLOW) == 0) {
    VEXA_LOG("%s was still mounted by the interrupted update; taken down", VEXA_BOOT_MOUNT_POINT);
    return 0;
  }
  // Not mounted (EINVAL), or no mount point at all.
  return errno == EINVAL || errno == ENOENT ? 0 : -1;
}

extern "C" int VEXABootDescribeBackup(UPDT_SAVED_IMAGE *pImages, int max) {
  if (!pImages || max < 1) return -1;
  return VEXA_ENTRY(-1, [&] { return describe(pImages, max); });
}

extern "C" int VEXABootRecoverImages(const UPDT_SAVED_IMAGE *pImages, int count) {
  // A count of 0 passes this check and returns 0 after the sync.
  if (!pImages || count < 0) return -1;
  return VEXA_ENTRY(-1, [&] { return recover(pImages, count); });
}
