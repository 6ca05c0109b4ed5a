// Putting the saved flash contents and FIS entries back after a failed update.
#include <syslog.h>

#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/fis_name.h"
#include "bootmedia/internal/flash_paths.h"
#include "bootmedia/internal/context.h"

namespace {

int restore_row(int i, const UPDT_PATCH_INFO &row, const VEXA_FIS_DESC *pEntries, int count) {
  int idx = GetIdxByName(row.part, pEntries, count);
  if (idx < 0) {
    syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", "UPDTRollBack", __LINE__, i,
           row.part);
    return -1;
  }
  const VEXA_FIS_DESC &old = pEntries[idx];
  const char *dev = SzUPDTGetDeviceByName(row.part);
  if (!dev) {
    syslog(LOG_ERR, "%s(%d): fail to get device path", "UPDTRollBack", __LINE__);
    return -1;
  }
  if (VEXAMTDModifyPartitionSize(dev, old.flash_base, old.size) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDModifyPartitionSize() fail", "UPDTRollBack");
    return -1;
  }
  if (VEXAMTDUnlockPartition(dev) != 0) {
    syslog(LOG_ERR, "%s: unlock [%s] fail", "UPDTRollBack", dev);
    return -1;
  }
  syslog(LOG_ERR, "%s:%d(%s) VEXAMTDErasePartition(%s)...", __FILE_NAME__, __LINE__,
         "UPDTRollBack", dev);
  if (VEXAMTDErasePartition(dev) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDErasePartition() fail", "UPDTRollBack");
    return -1;
  }
  std::string name(vexa::boot::fis_name(old));
  std::string cmd = vexa::boot::dd_command(vexa::boot::backup_file(name), dev, 131072);
  syslog(LOG_ERR, "%s(%d): command=[%s]", "UPDTRollBack", __LINE__, cmd.c_str());
  if (vexa::boot::execute(cmd.c_str()) != 0) return -1;
  VEXA_MTD_FIS_ENTRY entry;
  VEXAMTDFillFISEntry(&entry, old.name, old.flash_base, old.size, old.data_length);
  if (VEXAMTDModifyFISEntry(vexa::boot::context().szDevMtdPartition, &entry) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDModifyFISEntry() fail", "UPDTRollBack");
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" int UPDTRollBack(const VEXA_FIS_DESC *pEntries, int count) {
  if (!pEntries || count < 1) {
    syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
    return -1;
  }
  try {
    for (int i = 0; i < gPatchInfoCount; ++i) {
      const UPDT_PATCH_INFO &row = gPatchInfo[i];
      if (!row.fneedupdate) {
        syslog(LOG_ERR, "%s: skip recoverying [%s]", "UPDTRollBack", row.part);
        continue;
      }
      if (restore_row(i, row, pEntries, count) != 0) return -1;
    }
  } catch (...) {
    return -1;
  }
  return 0;
}
