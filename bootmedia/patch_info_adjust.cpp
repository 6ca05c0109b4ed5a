// The resize pass of the flash plan: borrowing erase blocks and shifting partitions.
#include <syslog.h>

#include <cstring>

#include "bootmedia/patch_info.h"
#include "corelib/internal/diag.h"

namespace {

bool can_donate(const UPDT_PATCH_INFO &row) {
  return row.part && !UPDTIsFixedPartition(row.part) &&
         !(row.file && std::strcmp(row.file, UPDT_BOOTLOADER_FILE) == 0);
}

// Which image cannot be made to fit, and by how many bytes.
void log_no_room(const UPDT_PATCH_INFO &row) {
  const long long room =
      (static_cast<long long>(row.size / gEraseBlockSize) + row.nadjust) * gEraseBlockSize;
  VEXA_LOG("flash plan: image %s (%lu bytes) does not fit partition %s: %lld bytes too many "
           "after the movable partitions lent %d erase blocks",
           row.file ? row.file : "", static_cast<unsigned long>(row.datalen),
           row.part ? row.part : "", static_cast<long long>(row.datalen) - room, row.nadjust);
}

}  // namespace

extern "C" int ErrUPDTAdjustPartitionSize(UPDT_PATCH_INFO *pRows, int count) {
  if (!pRows) return -1;
  // Borrowing: one erase block per round from the movable row with the
  // largest balance (the earliest on a tie), until the row fits.
  for (int i = 0; i < count; ++i) {
    while (pRows[i].balance < 0) {
      int donor = -1;
      for (int j = 0; j < count; ++j) {
        if (j == i || !can_donate(pRows[j])) continue;
        if (donor < 0 || pRows[j].balance > pRows[donor].balance) donor = j;
      }
      if (donor < 0 || pRows[donor].balance <= 0) {
        syslog(LOG_ERR, "%s(%d): negative balance", __func__, __LINE__);
        log_no_room(pRows[i]);
        return -1;
      }
      --pRows[donor].balance;
      --pRows[donor].nadjust;
      ++pRows[i].balance;
      ++pRows[i].nadjust;
    }
  }
  // Shifting: a partition that grew pushes the later movable ones towards
  // the end of flash; one that shrank pulls them back. Every row whose place
  // or size changed is rewritten.
  int64_t shift = 0;
  for (int i = 0; pRows[i].part; ++i) {
    UPDT_PATCH_INFO &row = pRows[i];
    if (UPDTIsFixedPartition(row.part)) continue;
    if (shift != 0 || row.nadjust != 0) {
      row.fneedupdate = 1;
      row.start = static_cast<uint32_t>(row.start + shift * gEraseBlockSize);
      row.size = static_cast<uint32_t>(row.size + int64_t{row.nadjust} * gEraseBlockSize);
      shift += row.nadjust;
    }
  }
  return 0;
}
