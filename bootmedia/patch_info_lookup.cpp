// Look-ups and small row operations of the flash plan.
#include <syslog.h>

#include <string_view>

#include "bootmedia/patch_info.h"
#include "bootmedia/internal/fis_name.h"

using vexa::boot::fis_name;
using vexa::boot::same_name;

// Index of the first FIS entry whose name matches through same_name; a null argument or no match
// gives -1 with a log line, and a count of 0 or less finds nothing.
extern "C" int GetIdxByName(const char *szName, const VEXA_FIS_DESC *pEntries, int count) {
  if (!szName || !pEntries) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (same_name(fis_name(pEntries[i]), szName)) return i;
  }
  syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
  return -1;
}

// Scans until the first empty name or UPDT_PART_DEVICES_MAX; set_plan always leaves the last slot
// empty. With the boot-partition plan the table is empty, so every name gives null.
extern "C" const char *SzUPDTGetDeviceByName(const char *szName) {
  if (!szName) {
    syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
    return nullptr;
  }
  for (int i = 0; i < UPDT_PART_DEVICES_MAX && gPartDevices[i].name; ++i) {
    if (same_name(gPartDevices[i].name, szName)) return gPartDevices[i].dev;
  }
  syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
  return nullptr;
}

// These four are the partitions the resize pass neither borrows blocks from nor shifts; a null
// name gives 0.
extern "C" int UPDTIsFixedPartition(const char *szName) {
  if (!szName) return 0;
  for (const char *fixed : {"vexacfg", "vendor", "RedBoot Config", "FIS Directory"}) {
    if (same_name(szName, fixed)) return 1;
  }
  return 0;
}

// Keeps the partition as flash holds it, with its spare erase blocks as balance. Example: size
// 0x40000, data 0x2A000, blocks of 0x10000: 4 blocks minus 3 used gives balance 1. Before
// gEraseBlockSize is set the balance stays 0.
extern "C" int UPDTKeepPartition(UPDT_PATCH_INFO *pRow, const VEXA_FIS_DESC *pEntry) {
  if (!pRow || !pEntry) return 0;
  pRow->datalen = pEntry->data_length;
  pRow->size = pEntry->size;
  pRow->start = pEntry->flash_base;
  pRow->balance = 0;
  if (gEraseBlockSize != 0) {
    uint64_t used = (uint64_t{pRow->datalen} + gEraseBlockSize - 1) / gEraseBlockSize;
    pRow->balance = static_cast<int32_t>(int64_t{pRow->size / gEraseBlockSize} -
                                         static_cast<int64_t>(used));
  }
  pRow->nadjust = 0;
  pRow->fneedupdate = 0;
  return 0;
}

// 1 as soon as any row needs more erase blocks than its partition holds.
extern "C" int UPDTHasNegativeBalance(const UPDT_PATCH_INFO *pRows, int count) {
  if (!pRows) return 0;
  for (int i = 0; i < count; ++i) {
    if (pRows[i].balance < 0) return 1;
  }
  return 0;
}
