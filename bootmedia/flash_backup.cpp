// Saving every flash partition before anything is written.
#include <syslog.h>

#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/fis_name.h"
#include "bootmedia/internal/flash_paths.h"
#include "bootmedia/internal/context.h"
#include "corelib/internal/diag.h"

namespace {

// Copies each listed partition's whole device into the backup directory with dd in 16384-byte
// blocks. The directory is first removed and created again, so no copy from an earlier run is left
// in it. The first failure stops the run, and the copies already written stay in place.
int backup(const VEXA_FIS_DESC *pEntries, int count) {
  std::string dir = vexa::boot::backup_dir();
  std::string cmd = "/bin/rm -rf " + vexa::shell_quote(dir) + "; /bin/mkdir -p " +
                    vexa::shell_quote(dir);
  syslog(LOG_ERR, "szCmd=[%s]", cmd.c_str());
  if (vexa::boot::execute(cmd.c_str()) != 0) return -1;

  for (int i = 0; i < count; ++i) {
    std::string name(vexa::boot::fis_name(pEntries[i]));
    const char *dev = SzUPDTGetDeviceByName(name.c_str());
    if (!dev) {
      syslog(LOG_ERR, "%s(%d): fail to get device path", "UPDTBackupOldPartition", __LINE__);
      return -1;
    }
    cmd = vexa::boot::dd_command(dev, vexa::boot::backup_file(name), 16384);
    syslog(LOG_ERR, "%s(%d): command=[%s]", "UPDTBackupOldPartition", __LINE__, cmd.c_str());
    if (vexa::boot::execute(cmd.c_str()) != 0) return -1;
    // Progress starts at 30 and rises by 5 for each partition, so the third entry (i = 2) reports
    // 40.
    vexa::boot::report_progress('P', 30 + 5 * i);
  }
  return 0;
}

}  // namespace

// Only checks that the entries exist and that there is at least one; an exception thrown from
// backup becomes -1.
extern "C" int UPDTBackupOldPartition(const VEXA_FIS_DESC *pEntries, int count) {
  if (!pEntries || count < 1) {
    syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
    return -1;
  }
  try {
    return backup(pEntries, count);
  } VEXA_ENTRY_CATCH(-1)
}
