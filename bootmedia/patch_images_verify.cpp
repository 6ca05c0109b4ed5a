// Checking the images the flash plan will write against the update's checksum list.
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bootmedia/boot_images.h"
#include "bootmedia/flash_patch.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/context.h"

extern "C" int UPDTVerifyPatchImages(void) {
  const char *dir = vexa::boot::context().szUpdateDir;
  const std::string list = std::string(dir) + "/" + VEXA_CKSUM_LIST;
  struct stat st;
  // An update without the list is written as it comes.
  if (::lstat(list.c_str(), &st) != 0 && errno == ENOENT) return 0;
  std::vector<const char *> files;
  for (int i = 0; i < gPatchInfoCount; ++i) {
    if (gPatchInfo[i].fneedupdate) files.push_back(gPatchInfo[i].file);
  }
  if (files.empty()) return 0;
  int rc = VEXACksumVerifyFiles(dir, files.data(), static_cast<int>(files.size()));
  if (rc != 0) {
    syslog(LOG_ERR, "%s(%d): the images do not verify against %s (error %d), nothing is written",
           __func__, __LINE__, list.c_str(), rc);
    return -1;
  }
  return 0;
}
