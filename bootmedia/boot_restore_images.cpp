// Putting the saved images back after a failed install.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include <platform/device_io.h>

#include "bootmedia/boot_images.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/internal/boot_paths.h"
#include "corelib/internal/diag.h"

namespace {

bool restore(const char *file) {
  std::string saved = vexa::boot::image_backup(file);
  std::string target = vexa::boot::boot_image(file);
  struct stat st;
  if (::stat(saved.c_str(), &st) == 0) {
    return VEXAFileCopy(saved.c_str(), target.c_str()) == 0;
  }
  // No predecessor: the new image is taken out again.
  return ::unlink(target.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

extern "C" int VEXABootRestoreImages(void) {
  int result = 0, marked = 0;
  auto put_back = [&](const char *file) {
    bool ok = false;
    ok = VEXA_ENTRY(false, [&] { return restore(file); });
    if (!ok) {
      VEXA_LOG("Restore [%s] fail, remove it from vexaboot", file);
      result = -1;
    }
  };
  for (const UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
    if (!row.fneedupdate) continue;
    ++marked;
    put_back(row.file);
  }
  // The partition's own list goes back with the images (or, when it had
  // none, the new one is taken out): the partition is as it was.
  if (marked > 0) put_back(VEXA_CKSUM_LIST);
  return result;
}
