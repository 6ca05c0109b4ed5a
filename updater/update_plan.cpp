// The plan of an update: the checks of the update run up to its first write.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <bootmedia/boot_images.h>
#include <bootmedia/boot_lock.h>
#include <bootmedia/context.h>
#include <bootmedia/flash_patch.h>
#include <bootmedia/mtd.h>
#include <bootmedia/patch_info.h>

#include "corelib/internal/diag.h"
#include "updater/execute.h"
#include "updater/globals.h"
#include "updater/internal/boot_media_setup.h"
#include "updater/internal/journal_trust.h"
#include "updater/internal/run_journal.h"
#include "updater/internal/update_checks.h"
#include "updater/internal/update_plan.h"
#include "updater/internal/updt_util.h"
#include "updater/report.h"
#include "updater/result.h"
#include "updater/signature.h"

namespace updt {
namespace {

bool exists(const char *path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// The boot partition: which images the update carries (its B2 step).
int boot_partition_plan(Plan &plan) {
  int rc = VEXABootInitPatch();
  for (int i = 0; i < gPatchInfoCount; ++i) {
    const UPDT_PATCH_INFO &row = gPatchInfo[i];
    PlanImage img;
    img.name = row.file;
    img.rewrite = rc == 0 && row.fneedupdate;
    struct stat st;
    if (::stat(row.file, &st) == 0) img.size = static_cast<uint64_t>(st.st_size);
    plan.images.push_back(img);
  }
  return rc == 0 ? UPDT_OK : UPDT_ERR_BOOTMEDIA_OP;
}

// Flash: the directory (read from the flash, or the one an interrupted run
// saved, which its recovery puts back first), the plan with its resize pass,
// the new entries (what programming would write).
int flash_plan(Plan &plan, const RunJournal &journal) {
  std::unique_ptr<VEXA_FIS_DESC[]> fis;
  int count = 0;
  int rc = UPDT_OK;
  if (plan.recovery) {
    // The run cannot recover without the saved partitions (result 20).
    if (journal.parts.empty() || journal.dirDev.empty()) return UPDT_ERR_UPDATE;
    count = static_cast<int>(journal.parts.size());
    fis.reset(new VEXA_FIS_DESC[count > 0 ? count : 1]());
    for (int i = 0; i < count; ++i) {
      const UPDT_SAVED_PARTITION &saved = journal.parts[static_cast<size_t>(i)];
      std::memcpy(fis[i].name, saved.szName, ::strnlen(saved.szName, VEXA_FIS_NAME_SIZE));
      fis[i].flash_base = saved.base;
      fis[i].size = saved.size;
      fis[i].data_length = saved.datalen;
    }
    if (count > 0 && UPDTCheckFisDirectory(fis.get(), count) != 0) rc = UPDT_ERR_GET_PARTITION;
  } else {
    rc = read_flash_directory(gszDevMtdPartition, fis, count);
  }
  for (int i = 0; i < count; ++i) {
    PlanPartition p;
    p.name.assign(fis[i].name, ::strnlen(fis[i].name, VEXA_FIS_NAME_SIZE));
    p.oldBase = p.newBase = fis[i].flash_base;
    p.oldSize = p.newSize = fis[i].size;
    p.oldLength = p.newLength = fis[i].data_length;
    plan.partitions.push_back(p);
  }
  if (rc != UPDT_OK) return rc;
  if (UPDTInitPatchInfo(fis.get(), count) < 0) return UPDT_ERR_BOOTMEDIA_OP;
  plan.eraseBlock = gEraseBlockSize;
  int result = UPDT_OK;
  // Programming starts with the resize pass; a failed one, or a moved
  // partition whose image the update lacks, fails the writing (result 20).
  if (UPDTHasNegativeBalance(gPatchInfo, gPatchInfoCount) &&
      ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchInfoCount) != 0) {
    return UPDT_ERR_UPDATE;
  }
  for (int i = 0; i < gPatchInfoCount; ++i) {
    const UPDT_PATCH_INFO &row = gPatchInfo[i];
    if (!row.fneedupdate) continue;
    if (!exists(update_dir_file(row.file).c_str())) {
      VEXA_LOG("%s must be rewritten, but the update has no %s", row.part, row.file);
      result = UPDT_ERR_UPDATE;
    }
    for (PlanPartition &p : plan.partitions) {
      if (::strcasecmp(p.name.c_str(), row.part) != 0) continue;
      p.rewrite = true;
      p.newBase = row.start;
      p.newSize = row.size;
      p.newLength = row.datalen;
      break;  // the directory entry request rewrites the first entry of the name
    }
  }
  return result;
}

}  // namespace

Plan make_plan(const char *dir) {
  gblReportsOff = 1;
  Plan plan;
  const bool usbBoot = VEXAIsUsbBoot() != 0;
  plan.bootPartition = usbBoot;
  gblNetworkInstall = !updt::exists("/initrd");
  if (!usbBoot) gblJunior = VEXAIsJunior();

  char real[PATH_MAX];
  if (!dir || !::realpath(dir, real) || std::strlen(real) >= sizeof gszUpdateDir ||
      ::chdir(real) != 0) {
    plan.result = UPDT_ERR_CHDIR;
    return plan;
  }
  std::memcpy(gszUpdateDir, real, std::strlen(real) + 1);

  set_boot_context(false);  // no progress file
  (void)select_plan(usbBoot, gblJunior);

  int ignored = 0;
  (void)UPDTReadSystemVersion("/", &plan.installed, &ignored);
  (void)UPDTReadPatchVersion(gszUpdateDir, &plan.update, &ignored);

  // The run reads its journal first: one it cannot understand stops it
  // (18) with nothing touched; one that did not end makes it recover first.
  RunJournal journal;
  if (!journal_read(std::string(gszUpdateDir) + "/" + UPDT_JOURNAL_FILE, journal)) {
    plan.result = UPDT_ERR_GET_PARTITION;
    return plan;
  }
  // As the run does: a journal not on the updater's record is no journal
  // (it came with the directory), and one of ours naming another flash
  // directory than this appliance's stops the run with nothing written.
  if (journal.unfinished()) {
    const std::vector<std::string> trusted = trusted_journals();
    if (std::find(trusted.begin(), trusted.end(), journal.digest) == trusted.end()) {
      journal = RunJournal{};
    } else if (!usbBoot && journal.dirDev != gszDevMtdPartition) {
      plan.result = UPDT_ERR_GET_PARTITION;
      return plan;
    }
  }
  plan.recovery = journal.unfinished();

  UpdateChecks checks;
  checks.networkInstall = gblNetworkInstall;
  plan.result = check_update(gszUpdateDir, checks, nullptr);
  plan.signature = checks.signature;
  if (plan.result != UPDT_OK) return plan;
  plan.result = usbBoot ? boot_partition_plan(plan) : flash_plan(plan, journal);
  return plan;
}

}  // namespace updt
