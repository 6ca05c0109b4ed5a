// Filling the flash plan from the FIS directory and the update's image files.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "bootmedia/internal/context.h"
#include "bootmedia/internal/fis_name.h"
#include "corelib/internal/shell_quote.h"
#include "corelib/internal/shell_run.h"
#include "corelib/internal/scratch_file.h"

namespace {

constexpr const char *kBootloaderDevice = "/dev/mtd0";
// Private scratch file of the padded copy: "/tmp/imgbuff.XXXXXX".
constexpr const char *kPaddedCopyStem = "imgbuff.";

// Appends `count` bytes of 0xFF to the file.
bool append_erased(int fd, unsigned long long count) {
  std::vector<unsigned char> ff(64 * 1024, 0xFF);
  while (count > 0) {
    size_t n = count < ff.size() ? static_cast<size_t>(count) : ff.size();
    if (!vexa::write_all(fd, ff.data(), n)) return false;
    count -= n;
  }
  return true;
}

// Whether the boot loader image differs from the boot loader in flash: the
// image, padded with erased bytes to the device's length, is compared by
// checksum. A checksum tool that fails never makes it "changed": rewriting
// the boot loader is the one write that must not happen on a doubt.
bool bootloader_changed(const char *file, const std::string &path, uint32_t datalen) {
  char sum_a[64], bytes_a[64], sum_b[64], bytes_b[64];
  if (UPDTGetChecksum(kBootloaderDevice, sum_a, sizeof sum_a, bytes_a, sizeof bytes_a) != 0 ||
      sum_a[0] == '\0') {
    return false;
  }
  // The copy goes into a scratch file of a unique name, created exclusively
  // and removed on every way out: a fixed name in /tmp could be a planted link.
  vexa::ScratchFile padded(kPaddedCopyStem);
  vexa::ShellRun copy;
  if (padded.ok()) {
    std::string cmd = "/bin/cp " + vexa::shell_quote(path) + " " + vexa::shell_quote(padded.path());
    copy = vexa::shell_run(cmd.c_str());
  }
  if (!copy.ok()) {
    VEXA_LOG("fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", file, copy.exit_code);
    return true;
  }
  unsigned long long device_bytes = std::strtoull(bytes_a, nullptr, 10);
  if (device_bytes > datalen) {
    if (::lseek(padded.fd(), 0, SEEK_END) < 0 ||
        !append_erased(padded.fd(), device_bytes - datalen) || !padded.close()) {
      // Nothing is compared through a copy that could not be padded; the
      // image itself is sound, so the row is written from it.
      VEXA_LOG("fail to pad %s to %llu bytes [%m]", padded.path(), device_bytes);
      return true;
    }
  }
  int rc = UPDTGetChecksum(padded.path(), sum_b, sizeof sum_b, bytes_b, sizeof bytes_b);
  if (rc != 0 || sum_b[0] == '\0') return false;
  return std::strcmp(sum_a, sum_b) != 0;
}

// What makes the new images too large, in bytes: the whole excess, then
// each rewritten image with its partition and how far it outgrows it.
void log_oversize(uint64_t total, uint64_t flashsize) {
  const uint64_t blk = gEraseBlockSize;
  const uint64_t room = flashsize / blk * blk;
  VEXA_LOG("flash plan: the rewritten images take %llu erase blocks (%llu bytes), the flash "
           "holds %llu bytes: %llu bytes too many",
           static_cast<unsigned long long>(total), static_cast<unsigned long long>(total * blk),
           static_cast<unsigned long long>(room),
           static_cast<unsigned long long>(total * blk - room));
  for (const UPDT_PATCH_INFO &row : vexa::boot::plan_rows()) {
    if (!row.fneedupdate) continue;
    const long long over = static_cast<long long>(row.datalen) - static_cast<long long>(row.size);
    if (over > 0) {
      VEXA_LOG("flash plan: image %s is %lu bytes, %lld bytes larger than partition %s (%lu bytes)",
               row.file, static_cast<unsigned long>(row.datalen), over, row.part,
               static_cast<unsigned long>(row.size));
    } else {
      VEXA_LOG("flash plan: image %s is %lu bytes, partition %s holds %lu bytes", row.file,
               static_cast<unsigned long>(row.datalen), row.part,
               static_cast<unsigned long>(row.size));
    }
  }
}

}  // namespace

extern "C" int UPDTInitPatchInfo(const VEXA_FIS_DESC *pEntries, int count) try {
  if (!pEntries || count < 1) {
    syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
    return -1;
  }
  const char *fis_dev = SzUPDTGetDeviceByName("FIS Directory");
  mtd_info_user info{};
  if (!fis_dev || VEXAMTDGetDeviceInfo(fis_dev, &info, sizeof info) != 0) {
    syslog(LOG_ERR, "%s(%d): fail to get device info", __func__, __LINE__);
    return -1;
  }
  gEraseBlockSize = info.erasesize;
  if (gEraseBlockSize == 0) {
    syslog(LOG_ERR, "%s(%d): gEraseBlockSize == 0", __func__, __LINE__);
    return -1;
  }

  // The flash span: from the start of the boot loader to the end of the FIS directory.
  unsigned long addr_mtd7 = 0, addr_mtd0 = 0, size_mtd7 = 0;
  for (int i = 0; i < count; ++i) {
    std::string_view name = vexa::boot::fis_name(pEntries[i]);
    if (vexa::boot::same_name(name, "FIS Directory")) {
      addr_mtd7 = pEntries[i].flash_base;
      size_mtd7 = pEntries[i].size;
    } else if (vexa::boot::same_name(name, "RedBoot")) {
      addr_mtd0 = pEntries[i].flash_base;
    }
  }
  if (!(addr_mtd7 > addr_mtd0 && size_mtd7 != 0)) {
    syslog(LOG_ERR, "%s(%d): ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", __func__,
           __LINE__, addr_mtd7, addr_mtd0, size_mtd7);
    syslog(LOG_ERR, "%s(%d): flashsize == 0", __func__, __LINE__);
    return -1;
  }
  uint64_t flashsize = uint64_t{size_mtd7} + addr_mtd7 - addr_mtd0;
  if (flashsize == 0) {
    syslog(LOG_ERR, "%s(%d): flashsize == 0", __func__, __LINE__);
    return -1;
  }
  syslog(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", static_cast<unsigned>(flashsize),
         gEraseBlockSize);

  uint64_t total = 0;
  for (int i = 0; i < gPatchInfoCount; ++i) {
    UPDT_PATCH_INFO &row = gPatchInfo[i];
    int idx = GetIdxByName(row.part, pEntries, count);
    if (idx < 0) {
      syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", __func__, __LINE__, i,
             row.part ? row.part : "");
      return -1;
    }
    const VEXA_FIS_DESC &entry = pEntries[idx];
    uint64_t nblock = 0;
    struct stat st;
    const std::string path = row.file ? vexa::boot::update_file(row.file) : std::string();
    if (!row.file || ::stat(path.c_str(), &st) != 0) {
      syslog(LOG_ERR, "%s(%d): file [%s] not included in the patch package ", __func__, __LINE__,
             row.file ? row.file : "");
      UPDTKeepPartition(&row, &entry);
    } else {
      row.datalen = static_cast<uint32_t>(st.st_size);
      if (std::strcmp(row.file, UPDT_BOOTLOADER_FILE) == 0 &&
          !bootloader_changed(row.file, path, row.datalen)) {
        syslog(LOG_ERR, "Skipping %s due to the checksum matches", row.file);
        UPDTKeepPartition(&row, &entry);
      } else {
        uint64_t file_size = static_cast<uint64_t>(st.st_size);
        nblock = (file_size + gEraseBlockSize - 1) / gEraseBlockSize;
        row.start = entry.flash_base;
        row.size = entry.size;
        row.datalen = static_cast<uint32_t>(file_size);
        row.balance =
            static_cast<int32_t>(int64_t{row.size / gEraseBlockSize} - static_cast<int64_t>(nblock));
        row.nadjust = 0;
        row.fneedupdate = 1;
      }
    }
    total += nblock;
    syslog(LOG_ERR,
           "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] "
           "nblock[%d] balance[%d] fneedupdate[%d]",
           row.part, row.file, row.start, static_cast<int>(row.size),
           static_cast<unsigned long>(row.datalen), static_cast<int>(nblock), row.balance,
           row.fneedupdate);
  }
  if (total > flashsize / gEraseBlockSize) {
    syslog(LOG_ERR, "%s(%d): the binary size exceeds flash size limit(total = %d)", __func__,
           __LINE__, static_cast<int>(total));
    log_oversize(total, flashsize);
    return -1;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
