// Programming the marked partitions of the flash plan.
#include <syslog.h>

#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/flash_blocks.h"
#include "bootmedia/internal/flash_progress.h"
#include "bootmedia/internal/context.h"
#include "bootmedia/internal/plan.h"
#include "corelib/internal/diag.h"

namespace {

constexpr const char *kOp = "UPDTDoPatch";

// 2 x the image bytes of the marked rows before row `end`.
int64_t marked_bytes(int end) {
  // Only marked rows count, each one twice. With marked rows of 100 and 50 bytes and an unmarked
  // row of 70 before end, the result is 300.
  int64_t sum = 0;
  for (int i = 0; i < end; ++i) {
    if (gPatchInfo[i].fneedupdate) sum += gPatchInfo[i].datalen;
  }
  return 2 * sum;
}

// One attempt at erasing, writing and verifying the row's partition. Blocks
// that already hold what the image puts there are compared instead of
// erased and written; the read-back covers the whole image.
bool attempt(const UPDT_PATCH_INFO &row, const char *dev, const std::string &image, int n) {
  // A failed unlock ends the attempt before anything is erased, and the caller then starts another
  // attempt.
  if (VEXAMTDUnlockPartition(dev) != 0) {
    syslog(LOG_ERR, "%s: unlock [%s] fail", "UPDTDoPatch", dev);
    return false;
  }
  VEXA_LOG_OP(kOp, "Try to Erase MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(n),
           UPDT_FLASH_ATTEMPTS);
  vexa::boot::BlockPlan plan;
  // The plan filled here records which blocks were erased. The same plan goes to copy_into_erased,
  // so bytes are written only into blocks erased in this attempt.
  if (vexa::boot::erase_changed_blocks(image.c_str(), dev, plan) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDErasePartition() fail", "UPDTDoPatch");
    return false;
  }
  VEXA_LOG_OP(kOp, "Try to Write MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(n),
           UPDT_FLASH_ATTEMPTS);
  if (vexa::boot::copy_into_erased(image.c_str(), dev, row.datalen, UPDT_WRITE_CHUNK, plan) != 0)
    return false;
  VEXA_LOG_OP(kOp, "Try to Verify MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(n),
           UPDT_FLASH_ATTEMPTS);
  // The attempt counts only if the read-back matches. A false from any earlier step may leave the
  // partition part-erased, and the next attempt starts again from the unlock.
  return UPDTVerifyFile(image.c_str(), dev, row.datalen, UPDT_VERIFY_CHUNK) == 0;
}

int do_patch() {
  // When the balance check reports a shortfall, the partitions are resized first. A failed resize
  // stops everything before any partition is programmed.
  if (UPDTHasNegativeBalance(gPatchInfo, gPatchInfoCount)) {
    VEXA_LOG_AT(kOp, "NEED RESIZE THE PARTITION");
    if (ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchInfoCount) != 0) {
      VEXA_LOG_AT(kOp, "fail to resize");
      return -1;
    }
  }
  // The total covers every marked row and is fixed before the loop. The reset clears the last
  // reported value, so the first report of this run is not suppressed.
  gBytesTotal = marked_bytes(gPatchInfoCount);
  vexa::boot::flash_progress_reset();

  for (int i = 0; i < gPatchInfoCount; ++i) {
    const UPDT_PATCH_INFO &row = gPatchInfo[i];
    if (!row.fneedupdate) {
      syslog(LOG_ERR, "%s: skip updating [%s]", "UPDTDoPatch", row.part);
      continue;
    }
    const char *dev = SzUPDTGetDeviceByName(row.part);
    if (!dev) {
      VEXA_LOG_AT(kOp, "fail to get device path");
      return -1;
    }
    // The device is given the planned start and size before it is erased and written, so the image
    // goes inside the new bounds.
    if (VEXAMTDModifyPartitionSize(dev, row.start, row.size) != 0) {
      syslog(LOG_ERR, "%s: VEXAMTDModifyPartitionSize() fail", "UPDTDoPatch");
      return -1;
    }
    std::string image = vexa::boot::update_file(row.file);
    bool done = false;
    // The loop ends as soon as one attempt succeeds, and makes at most UPDT_FLASH_ATTEMPTS tries.
    for (int n = 0; n < UPDT_FLASH_ATTEMPTS && !done; ++n) {
      // Each attempt starts the bar again at this partition's first byte.
      gBytesDone = marked_bytes(i);
      vexa::boot::flash_progress_report(true);
      done = attempt(row, dev, image, n);
    }
    // When every attempt fails, this row's directory entry is left unchanged, and no later row is
    // touched.
    if (!done) {
      VEXA_LOG_OP(kOp, "Try to Update [%s] %zd counts failed ...", dev,
                  static_cast<ssize_t>(UPDT_FLASH_ATTEMPTS));
      return -1;
    }
    // The directory entry is rewritten only after the partition has been written and verified. The
    // directory therefore describes the new image only once it is on flash.
    VEXA_MTD_FIS_ENTRY entry;
    VEXAMTDFillFISEntry(&entry, row.part, row.start, row.size, row.datalen);
    if (VEXAMTDModifyFISEntry(vexa::boot::flash_directory_device(), &entry) != 0) {
      syslog(LOG_ERR, "%s: VEXAMTDModifyFISEntry() fail", "UPDTDoPatch");
      return -1;
    }
    syslog(LOG_ERR, "%s: Finish updating [%s]", "UPDTDoPatch", row.part);
  }
  return 0;
}

}  // namespace

// The entries are only checked here; the work itself reads the global gPatchInfo table. An
// exception becomes -1.
extern "C" int UPDTDoPatch(const VEXA_FIS_DESC *pEntries, int count) {
  if (!pEntries || count < 1) {
    syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
    return -1;
  }
  try {
    return do_patch();
  } VEXA_ENTRY_CATCH(-1)
}
