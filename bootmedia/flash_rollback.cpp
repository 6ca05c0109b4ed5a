// Putting the saved flash contents and FIS entries back after a failed update.
//
// The rollback is at least as careful as the programming: each marked row is
// restored with up to three attempts (resize, unlock, erase, write the saved
// copy, read it back and compare, directory entry; blocks that already hold
// the saved bytes are compared instead of erased and written), and a row that cannot be
// restored does not stop the others. The result says whether every row is
// back; the caller keeps the saved copies when it is not. UPDTRollBackEx
// also tells which rows no attempt changed (every one failed before the
// erase): those still hold what the programming wrote.
#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/fis_name.h"
#include "bootmedia/internal/flash_paths.h"
#include "bootmedia/internal/context.h"
#include "bootmedia/internal/plan.h"
#include "bootmedia/internal/flash_blocks.h"
#include "bootmedia/internal/flash_progress.h"
#include "corelib/internal/diag.h"

namespace {

constexpr const char *kOp = "UPDTRollBack";

// Chunk of the restore: the saved copy is a whole partition.
constexpr size_t kRestoreChunk = 131072;

enum class Attempt { kDone, kUntouched, kChanged };

// One attempt at putting the row's partition back as it was saved: done,
// failed before anything was erased (the partition as it was), or failed
// after the erase began.
Attempt attempt(const VEXA_FIS_DESC &old, const char *dev, const std::string &saved, int n) {
  VEXA_LOG_OP(kOp, "Try to Recover MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(n),
              UPDT_FLASH_ATTEMPTS);
  if (VEXAMTDModifyPartitionSize(dev, old.flash_base, old.size) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDModifyPartitionSize() fail", "UPDTRollBack");
    return Attempt::kUntouched;
  }
  if (VEXAMTDUnlockPartition(dev) != 0) {
    syslog(LOG_ERR, "%s: unlock [%s] fail", "UPDTRollBack", dev);
    return Attempt::kUntouched;
  }
  VEXA_LOG_OP(kOp, "VEXAMTDErasePartition(%s)...", dev);
  vexa::boot::BlockPlan plan;
  if (vexa::boot::erase_changed_blocks(saved.c_str(), dev, plan) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDErasePartition() fail", "UPDTRollBack");
    return Attempt::kChanged;
  }
  struct stat st;
  if (::stat(saved.c_str(), &st) != 0 || st.st_size <= 0) {
    VEXA_LOG_OP(kOp, "no saved copy [%s]", saved.c_str());
    return Attempt::kChanged;
  }
  VEXA_LOG_OP(kOp, "Write MTD Partition(%s) from [%s]...", dev, saved.c_str());
  if (vexa::boot::copy_into_erased(saved.c_str(), dev, st.st_size, kRestoreChunk, plan) != 0)
    return Attempt::kChanged;
  VEXA_LOG_OP(kOp, "Verify MTD Partition(%s)...", dev);
  if (UPDTVerifyFile(saved.c_str(), dev, st.st_size, kRestoreChunk) != 0) return Attempt::kChanged;
  VEXA_MTD_FIS_ENTRY entry;
  VEXAMTDFillFISEntry(&entry, old.name, old.flash_base, old.size, old.data_length);
  if (VEXAMTDModifyFISEntry(vexa::boot::flash_directory_device(), &entry) != 0) {
    syslog(LOG_ERR, "%s: VEXAMTDModifyFISEntry() fail", "UPDTRollBack");
    return Attempt::kChanged;
  }
  return Attempt::kDone;
}

// The row put back (kDone), left as it was (kUntouched), or changed.
Attempt restore_row(int i, const UPDT_PATCH_INFO &row, const VEXA_FIS_DESC *pEntries, int count) {
  int idx = GetIdxByName(row.part, pEntries, count);
  if (idx < 0) {
    VEXA_LOG_AT(kOp, "get idx of partition %d [%s] fail", i, row.part);
    return Attempt::kUntouched;
  }
  const VEXA_FIS_DESC &old = pEntries[idx];
  const char *dev = SzUPDTGetDeviceByName(row.part);
  if (!dev) {
    VEXA_LOG_AT(kOp, "fail to get device path");
    return Attempt::kUntouched;
  }
  const std::string saved = vexa::boot::backup_file(vexa::boot::fis_name(old));
  Attempt left = Attempt::kUntouched;
  for (int n = 0; n < UPDT_FLASH_ATTEMPTS; ++n) {
    const Attempt a = attempt(old, dev, saved, n);
    if (a == Attempt::kDone) {
      syslog(LOG_ERR, "%s: Finish recoverying [%s]", "UPDTRollBack", row.part);
      return a;
    }
    if (a == Attempt::kChanged) left = a;
  }
  VEXA_LOG_OP(kOp, "Try to Recover [%s] %zd counts failed ...", dev,
              static_cast<ssize_t>(UPDT_FLASH_ATTEMPTS));
  return left;
}

}  // namespace

extern "C" int UPDTRollBackEx(const VEXA_FIS_DESC *pEntries, int count,
                              UPDT_ROLLBACK_RESULT *pResult) {
  UPDT_ROLLBACK_RESULT r{};
  if (pResult) *pResult = r;
  if (!pEntries || count < 1) {
    VEXA_LOG_AT(kOp, "parameter error ");
    return -1;
  }
  // The restore is not part of the progress the bar shows.
  vexa::boot::FlashProgressPause pause;
  for (int i = 0; i < gPatchInfoCount; ++i) {
    const UPDT_PATCH_INFO &row = gPatchInfo[i];
    if (!row.fneedupdate) {
      syslog(LOG_ERR, "%s: skip recoverying [%s]", "UPDTRollBack", row.part);
      continue;
    }
    ++r.marked;
    // A row that fails does not stop the others. An allocation failure in
    // a row may have come after its erase: the row counts as changed.
    const Attempt a = VEXA_ENTRY(Attempt::kChanged, [&] { return restore_row(i, row, pEntries, count); });
    if (a == Attempt::kDone) ++r.restored;
    if (a == Attempt::kUntouched) ++r.untouched;
  }
  if (pResult) *pResult = r;
  if (r.restored < r.marked) {
    VEXA_LOG_AT(kOp, "%d of %d partitions not recovered", r.marked - r.restored, r.marked);
    return -1;
  }
  return 0;
}

extern "C" int UPDTRollBack(const VEXA_FIS_DESC *pEntries, int count) {
  return UPDTRollBackEx(pEntries, count, nullptr);
}
