// Which images of the boot-partition plan the update carries.
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>

#include "bootmedia/boot_images.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/internal/boot_paths.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"

namespace vexa::boot {

// The result is true only when shell_run reports ok.
bool run_shell(const std::string &cmd) { return vexa::shell_run(cmd.c_str()).ok(); }

}  // namespace vexa::boot

extern "C" int VEXABootInitPatch(void) {
  try {
    // Each row's fneedupdate is rewritten here, and the steps that follow skip rows where it is 0.
    for (UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
      struct stat st;
      // lstat is used so that a symlink in the update directory is seen as itself and rejected by
      // the S_ISREG check below.
      if (::lstat(vexa::boot::update_file(row.file).c_str(), &st) != 0) {
        if (errno != ENOENT) {
          syslog(LOG_ERR, "%s(%d): failed to stat file %s", __func__, __LINE__, row.file);
          return -1;
        }
        // An image missing from the update is not installed, and a missing required one stops the
        // whole step.
        row.fneedupdate = 0;
        if (row.frequired) {
          VEXA_LOG("Lake of %s for upgrade", row.file);
          return -1;
        }
        std::string on_boot = vexa::boot::boot_image(row.file);
        // For an optional image the update lacks, the boot partition's copy only has to be
        // statable or absent.
        if (::stat(on_boot.c_str(), &st) != 0 && errno != ENOENT) {
          VEXA_LOG("Failed to stat file %s", on_boot.c_str());
          return -1;
        }
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        // A link would make root copy whatever it points at onto the boot partition.
        VEXA_LOG("%s is not a regular file", row.file);
        return -1;
      }
      row.fneedupdate = 1;
    }
  } VEXA_ENTRY_CATCH(-1)
  return 0;
}
