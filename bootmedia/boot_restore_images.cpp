// Putting the saved images back after a failed install.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "bootmedia/boot_images.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/boot_paths.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_quote.h"

namespace {

bool restore(const UPDT_PATCH_INFO &row) {
  std::string saved = vexa::boot::image_backup(row.file);
  std::string target = vexa::boot::boot_image(row.file);
  struct stat st;
  if (::stat(saved.c_str(), &st) == 0) {
    return vexa::boot::run_shell("/bin/cp -f " + vexa::shell_quote(saved) + " " +
                                 vexa::shell_quote(target));
  }
  // No predecessor: the new image is taken out again.
  return ::unlink(target.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

extern "C" int VEXABootRestoreImages(void) {
  int result = 0;
  for (int i = 0; i < gPatchInfoCount; ++i) {
    const UPDT_PATCH_INFO &row = gPatchInfo[i];
    if (!row.fneedupdate) continue;
    bool ok = false;
    try {
      ok = restore(row);
    } catch (...) {
    }
    if (!ok) {
      VEXA_LOG("Restore [%s] fail, remove it from vexaboot", row.file);
      result = -1;
    }
  }
  return result;
}
