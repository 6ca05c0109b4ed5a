// Installing the update's images and their checksum list on the boot partition.
#include <syslog.h>

#include <platform/device_io.h>

#include "bootmedia/boot_images.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/internal/boot_paths.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_quote.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/scratch_file.h"

namespace {

int install(int blReinstall) {
  using vexa::shell_quote;
  // The boot partition's list is assembled in a private scratch file
  // ("/tmp/checksum.vexa.XXXXXX", created empty and exclusively, removed on
  // every way out), never at a fixed name in /tmp where a link could wait.
  vexa::ScratchFile list(std::string(VEXA_CKSUM_LIST) + ".");
  if (!list.ok()) {
    VEXA_LOG("fail to create a scratch file for %s [%m]", VEXA_CKSUM_LIST);
    return -1;
  }
  const std::string scratch = list.path();
  for (const UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
    if (!row.fneedupdate) continue;
    if (!blReinstall) {
      // Every line of the update's list that names the image, in any case.
      std::string cmd = "/bin/grep -i " + shell_quote(row.file) + " " +
                        shell_quote(VEXA_CKSUM_LIST) + " >> " + shell_quote(scratch);
      if (!vexa::boot::run_shell(cmd)) {
        VEXA_LOG("Fail to get checksum. [%s]", cmd.c_str());
        return -1;
      }
    }
    const char *dir = vexa::boot::context().szUpdateDir;
    std::string from = *dir ? std::string(dir) + "/" + row.file : std::string(row.file);
    if (VEXAFileCopy(from.c_str(), vexa::boot::boot_image(row.file).c_str()) != 0) {
      VEXA_LOG("fail to install patch.");
      return -1;
    }
  }
  if (blReinstall) return 0;  // the boot partition keeps its list
  std::string target = vexa::boot::boot_image(VEXA_CKSUM_LIST);
  if (VEXAFileCopy(scratch.c_str(), target.c_str()) != 0) {
    VEXA_LOG("Copy [%s] [%s] fail [%m]", scratch.c_str(), target.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int VEXABootInstallImages(int blReinstall) {
  try {
    return install(blReinstall);
  } VEXA_ENTRY_CATCH(-1)
}
