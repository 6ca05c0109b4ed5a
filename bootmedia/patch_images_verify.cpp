// The update's files before the first write, on both boot media: every image
// of the selected plan that the update carries is a regular file (never a
// link, which would make root copy whatever it points at onto the boot
// media), and when the update has its checksum list, the list verifies as a
// whole: every file it names (the root-file-system archive too) with its
// trailer, each image of the plan listed.
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bootmedia/boot_images.h"
#include "bootmedia/flash_patch.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/cksum_list.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/diag.h"

namespace {

int verify() {
  const char *dir = vexa::boot::context().szUpdateDir;
  std::vector<const char *> images;
  for (int i = 0; i < gPatchInfoCount; ++i) {
    const char *file = gPatchInfo[i].file;
    if (!file) continue;
    const std::string path = std::string(dir) + "/" + file;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // not carried: the partition or image stays
      syslog(LOG_ERR, "%s(%d): failed to stat file %s", "UPDTVerifyPatchImages", __LINE__,
             path.c_str());
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      syslog(LOG_ERR, "%s(%d): %s is not a regular file, nothing is written",
             "UPDTVerifyPatchImages", __LINE__, path.c_str());
      return -1;
    }
    images.push_back(file);
  }
  const std::string list = std::string(dir) + "/" + VEXA_CKSUM_LIST;
  struct stat st;
  // An update without the list is written as it comes.
  if (::lstat(list.c_str(), &st) != 0 && errno == ENOENT) return 0;
  int rc = vexa::boot::verify_list(dir, {.trailer_required = true,
                                         .regular_files_only = true,
                                         .must_list = images});
  if (rc != 0) {
    syslog(LOG_ERR, "%s(%d): the update does not verify against %s (error %d), nothing is written",
           "UPDTVerifyPatchImages", __LINE__, list.c_str(), rc);
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int UPDTVerifyPatchImages(void) try {
  return verify();
} VEXA_ENTRY_CATCH(-1)
