// The checks before the first write of an update, shared by the update run
// and vexaupdate-plan.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <bootmedia/flash_patch.h>
#include <bootmedia/boot_images.h>
#include <bootmedia/mtd.h>
#include <bootmedia/patch_info.h>

#include "corelib/internal/diag.h"
#include "updater/globals.h"
#include "updater/internal/archive_format.h"
#include "updater/internal/update_checks.h"
#include "updater/result.h"
#include "updater/signature.h"

namespace updt {

int check_update(const char *dir, UpdateChecks &c, const std::function<int()> &analysed) {
  int result = UPDTVerifyUpdateSignature(dir, &c.signature);
  if (result != UPDT_OK) return result;
  if (c.analysis) {
    result = UPDTAnalyze(c.networkInstall, &c.version);
    if (result != UPDT_OK) {
      int err = errno;
      VEXA_LOG("fail to analyze, error = %d, %s", result, std::strerror(err));
      return result;
    }
  }
  if (analysed) {
    result = analysed();
    if (result != UPDT_OK) return result;
  }
  // Nothing is written (not even by the boot-loader hook) from an update
  // whose images are links or whose checksum list does not verify.
  if (UPDTVerifyPatchImages() != 0) {
    VEXA_LOG("fail to verify the images against %s", VEXA_CKSUM_LIST);
    return UPDT_ERR_BOOTMEDIA_OP;
  }
  // The archive is unpacked by a program of the running (old) system: an
  // archive it has no program for would fail only after the flash was
  // written, so it is refused here.
  const std::string archive = std::string(dir) + "/hda1.tgz";
  const Decompressor &unpack = archive_decompressor(archive.c_str());
  if (::access(unpack.program, X_OK) != 0) {
    VEXA_LOG("the system archive needs %s, which this system does not have; nothing is written",
             unpack.program);
    return UPDT_ERR_STAGE;
  }
  return UPDT_OK;
}

int read_flash_directory(const char *dev, std::unique_ptr<VEXA_FIS_DESC[]> &fis, int &count) {
  count = 0;
  int cbFis = 0;
  if (VEXAMTDGetPartitionInfo(dev, nullptr, 0, &cbFis) < 0) {
    VEXA_LOG("fail to get partition info");
    return UPDT_ERR_GET_PARTITION;
  }
  size_t nAlloc = (static_cast<size_t>(cbFis > 0 ? cbFis : 0) + VEXA_FIS_ENTRY_SIZE - 1) /
                  VEXA_FIS_ENTRY_SIZE;
  fis.reset(new (std::nothrow) VEXA_FIS_DESC[nAlloc > 0 ? nAlloc : 1]());
  if (!fis) {
    VEXA_LOG("malloc fail, errno = %d, %s", ENOMEM, std::strerror(ENOMEM));
    return UPDT_ERR_BOOTMEDIA_SPACE;
  }
  int cbRead = 0;
  int n = VEXAMTDGetPartitionInfo(dev, fis.get(), cbFis, &cbRead);
  if (n < 0) {
    VEXA_LOG("fail to get partition info");
    return UPDT_ERR_GET_PARTITION;
  }
  count = n;
  VEXA_LOG("number of partitions = [%d]", count);
  for (int i = 0; i < count; ++i) {
    char name[VEXA_FIS_NAME_SIZE + 1] = {};
    std::memcpy(name, fis[i].name, VEXA_FIS_NAME_SIZE);
    VEXA_LOG("[%s]  0x%08lX  0x%08lX  0x%08lX\n", name,
             static_cast<unsigned long>(fis[i].flash_base),
             static_cast<unsigned long>(fis[i].size),
             static_cast<unsigned long>(fis[i].data_length));
  }
  // A torn directory (an interrupted earlier run) is not planned from.
  if (count > 0 && UPDTCheckFisDirectory(fis.get(), count) != 0) {
    VEXA_LOG("the flash partition directory is inconsistent, nothing is written");
    return UPDT_ERR_GET_PARTITION;
  }
  return UPDT_OK;
}

}  // namespace updt
