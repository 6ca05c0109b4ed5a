// Describing the saved flash partitions and putting them back after an
// interrupted update (bootmedia/recovery.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/recovery.h"
#include "bootmedia/internal/dev_fd.h"
#include "bootmedia/internal/fis_name.h"
#include "bootmedia/internal/flash_blocks.h"
#include "bootmedia/internal/flash_paths.h"
#include "bootmedia/internal/flash_progress.h"
#include "corelib/internal/fixed_text.h"
#include "corelib/internal/sha256.h"
#include "corelib/internal/diag.h"

namespace {

// Chunk size (128 KiB) for the hashing read, the restore write and its verification.
constexpr size_t kChunk = 131072;

// Size of the device as MEMGETINFO reports it, -1 on failure.
long long device_size(const char *dev) {
  mtd_info_user info;
  if (VEXAMTDGetDeviceInfo(dev, &info, sizeof info) != 0) return -1;
  return info.size;
}

// SHA-256 of the device's first `len` bytes, "" on failure.
std::string device_sha256(const char *dev, long long len) {
  vexa::boot::DevFd fd(dev, O_RDONLY);
  if (!fd) return {};
  vexa::Sha256 h;
  std::vector<unsigned char> buf(kChunk);
  // Short reads are allowed, because len drops by what each read returned. A read error, or the
  // device ending before len bytes, gives the empty result.
  while (len > 0) {
    ssize_t n = VEXADevRead(fd.get(), buf.data(),
                            static_cast<size_t>(std::min<long long>(len, kChunk)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    h.update(buf.data(), static_cast<size_t>(n));
    len -= n;
  }
  return h.hex();
}

// Fills parts[i] from each entry, its device here and its saved copy. The copy must exist and be
// exactly the device's current size, and its SHA-256 is recorded. A failure returns -1 with
// earlier entries filled and the failing one only partly filled.
int describe(const VEXA_FIS_DESC *entries, int count, UPDT_SAVED_PARTITION *parts) {
  for (int i = 0; i < count; ++i) {
    UPDT_SAVED_PARTITION &p = parts[i];
    std::memset(&p, 0, sizeof p);
    std::string name(vexa::boot::fis_name(entries[i]));
    const char *dev = SzUPDTGetDeviceByName(name.c_str());
    if (!dev) {
      syslog(LOG_ERR, "%s: no device for [%s]", "UPDTDescribeFlashBackup", name.c_str());
      return -1;
    }
    vexa::copy_cut(p.szName, name);
    vexa::copy_cut(p.szDev, dev);
    p.base = entries[i].flash_base;
    p.size = entries[i].size;
    p.datalen = entries[i].data_length;
    long long size = device_size(dev);
    std::string saved = vexa::boot::backup_file(name);
    struct stat st;
    if (size < 0 || ::stat(saved.c_str(), &st) != 0 || st.st_size != size) {
      syslog(LOG_ERR, "%s: the saved copy [%s] is not the size of [%s]",
             "UPDTDescribeFlashBackup", saved.c_str(), dev);
      return -1;
    }
    // devSize is the device's size as read now, not the entry's size; resize and restore both use
    // it.
    p.devSize = static_cast<unsigned int>(size);
    std::string sum = vexa::sha256_file(saved.c_str());
    if (sum.empty()) {
      syslog(LOG_ERR, "%s: cannot read [%s]", "UPDTDescribeFlashBackup", saved.c_str());
      return -1;
    }
    vexa::copy_cut(p.szSha256, sum);
  }
  return 0;
}

// A resize counts as done only when the device then reports the saved size, not merely when the
// call returns 0. It is retried up to UPDT_FLASH_ATTEMPTS times.
bool resize(const UPDT_SAVED_PARTITION &p) {
  for (int n = 0; n < UPDT_FLASH_ATTEMPTS; ++n) {
    if (VEXAMTDModifyPartitionSize(p.szDev, p.base, p.devSize) == 0 &&
        device_size(p.szDev) == p.devSize) {
      return true;
    }
  }
  syslog(LOG_ERR, "%s: cannot give [%s] its saved size 0x%08X", "UPDTRecoverFlash", p.szDev,
         p.devSize);
  return false;
}

// The partition's content as saved, written only when it differs, and then
// only the erase blocks that differ.
bool restore(const UPDT_SAVED_PARTITION &p) {
  // A partition whose first devSize bytes already hash to the saved value is left untouched.
  if (device_sha256(p.szDev, p.devSize) == p.szSha256) return true;
  const std::string saved = vexa::boot::backup_file(p.szName);
  for (int n = 0; n < UPDT_FLASH_ATTEMPTS; ++n) {
    syslog(LOG_ERR, "%s: Try to Recover MTD Partition(%s) from [%s], [%d/%d]...",
           "UPDTRecoverFlash", p.szDev, saved.c_str(), n, UPDT_FLASH_ATTEMPTS);
    vexa::boot::BlockPlan plan;
    // A failed unlock or erase moves on to the next attempt; n counts every attempt, whichever
    // step failed.
    if (VEXAMTDUnlockPartition(p.szDev) != 0 ||
        vexa::boot::erase_changed_blocks(saved.c_str(), p.szDev, plan) != 0)
      continue;
    if (vexa::boot::copy_into_erased(saved.c_str(), p.szDev, p.devSize, kChunk, plan) != 0) continue;
    if (UPDTVerifyFile(saved.c_str(), p.szDev, p.devSize, kChunk) != 0) continue;
    // Beyond the byte-by-byte verify, success also needs the device's hash to equal the one
    // recorded when the backup was described.
    if (device_sha256(p.szDev, p.devSize) == p.szSha256) return true;
  }
  syslog(LOG_ERR, "%s: Try to Recover [%s] %d counts failed ...", "UPDTRecoverFlash", p.szDev,
         UPDT_FLASH_ATTEMPTS);
  return false;
}

int recover(const UPDT_SAVED_PARTITION *parts, int count, const std::string &dir_dev) {
  bool has_dir = false;
  for (int i = 0; i < count; ++i) {
    // Only the devices this appliance's plan gives these partitions.
    const char *dev = SzUPDTGetDeviceByName(parts[i].szName);
    // Comparing the pointer with a string_view compares the text. A part whose recorded device is
    // not the one its name maps to here stops the recovery before anything changes.
    if (!dev || dev != std::string_view(parts[i].szDev)) {
      syslog(LOG_ERR, "%s: [%s] is not the device of [%s] here", "UPDTRecoverFlash",
             parts[i].szDev, parts[i].szName);
      return -1;
    }
    has_dir = has_dir || parts[i].szDev == dir_dev;
    std::string saved = vexa::boot::backup_file(parts[i].szName);
    // Every saved copy is checked against its recorded hash before any partition is changed, so
    // one bad copy aborts with the flash untouched.
    if (vexa::sha256_file(saved.c_str()) != parts[i].szSha256) {
      syslog(LOG_ERR, "%s: the saved copy [%s] is not the one the journal describes",
             "UPDTRecoverFlash", saved.c_str());
      return -1;
    }
  }
  if (!has_dir) {
    syslog(LOG_ERR, "%s: no saved copy of the directory [%s]", "UPDTRecoverFlash",
           dir_dev.c_str());
    return -1;
  }
  // Sizes and bases first, so that a partition that grew into the place of
  // another gives it back before that one is written: those that shrink
  // first, then the others in directory order. The sizes are read before
  // anything is changed; one that cannot be read stops the recovery.
  struct Resize {
    const UPDT_SAVED_PARTITION *part;
    bool shrinks;
  };
  std::vector<Resize> order;
  for (int i = 0; i < count; ++i) {
    // The directory's own partition is never resized here; only its content is restored, at the
    // end.
    if (parts[i].szDev == dir_dev) continue;
    long long now = device_size(parts[i].szDev);
    if (now < 0) {
      syslog(LOG_ERR, "%s: cannot read the size of [%s]", "UPDTRecoverFlash", parts[i].szDev);
      return -1;
    }
    // shrinks is true when the device is now larger than its saved size. For example, a device of
    // 0x40000 with a saved size of 0x20000 must shrink.
    order.push_back({&parts[i], now > static_cast<long long>(parts[i].devSize)});
  }
  // Shrinking partitions move to the front; stable_partition keeps the directory order inside each
  // group.
  std::stable_partition(order.begin(), order.end(), [](const Resize &r) { return r.shrinks; });
  // Progress reports are suppressed until this function returns.
  vexa::boot::FlashProgressPause pause;
  bool ok = true;
  // Because resize comes before && ok, every partition is resized even after one fails. Any
  // failure then stops the recovery before content is restored.
  for (const Resize &r : order) ok = resize(*r.part) && ok;
  if (!ok) return -1;
  // Then the content, the directory last.
  const UPDT_SAVED_PARTITION *dir = nullptr;
  for (int i = 0; i < count; ++i) {
    if (parts[i].szDev == dir_dev) {
      dir = &parts[i];
      continue;
    }
    // Every partition other than the directory is restored even if an earlier one failed. The
    // directory is restored after all of them.
    ok = restore(parts[i]) && ok;
  }
  if (dir) ok = restore(*dir) && ok;
  return ok ? 0 : -1;
}

}  // namespace

// pParts must have room for count elements; both pointers must be non-null and count at least 1,
// or the result is -1.
extern "C" int UPDTDescribeFlashBackup(const VEXA_FIS_DESC *pEntries, int count,
                                       UPDT_SAVED_PARTITION *pParts) {
  if (!pEntries || !pParts || count < 1) return -1;
  return VEXA_ENTRY(-1, [&] { return describe(pEntries, count, pParts); });
}

// szDirDev names the directory's device. Recovery refuses to run unless one part was saved from
// exactly that device.
extern "C" int UPDTRecoverFlash(const UPDT_SAVED_PARTITION *pParts, int count,
                                const char *szDirDev) {
  if (!pParts || count < 1 || !szDirDev) return -1;
  return VEXA_ENTRY(-1, [&] { return recover(pParts, count, szDirDev); });
}
