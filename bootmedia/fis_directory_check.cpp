// Checking the FIS directory before anything is planned from it.
//
// A power cut or a kill while partitions are resized and written can leave
// the directory torn: an entry moved or grown over its neighbour, old and new
// entries mixed. Taken at face value, such a directory makes the next update
// write one image over another. So before planning, the entries must lie
// inside the flash span (from the boot loader to the end of the directory),
// follow each other in flash order without overlapping, and have sizes that
// are whole erase blocks.
#include <syslog.h>

#include <cstdint>
#include <string>

#include "bootmedia/mtd.h"
#include "bootmedia/patch_info.h"
#include "bootmedia/internal/fis_name.h"
#include "corelib/internal/diag.h"

namespace {

constexpr const char *kOp = "UPDTCheckFisDirectory";

std::string name_of(const VEXA_FIS_DESC &e) { return std::string(vexa::boot::fis_name(e)); }

}  // namespace

extern "C" int UPDTCheckFisDirectory(const VEXA_FIS_DESC *pEntries, int count) try {
  if (!pEntries || count < 1) {
    syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
    return -1;
  }
  // The span as the plan computes it; a directory without its own entry or
  // the boot loader's is refused by the plan itself, with its own lines.
  uint64_t first = 0, end = 0;
  bool have_fis = false;
  for (int i = 0; i < count; ++i) {
    std::string_view name = vexa::boot::fis_name(pEntries[i]);
    if (vexa::boot::same_name(name, "FIS Directory")) {
      end = uint64_t{pEntries[i].flash_base} + pEntries[i].size;
      have_fis = true;
    } else if (vexa::boot::same_name(name, "RedBoot")) {
      first = pEntries[i].flash_base;
    }
  }
  if (!have_fis || end <= first) return 0;

  uint32_t block = 0;
  const char *dev = SzUPDTGetDeviceByName("FIS Directory");
  mtd_info_user info{};
  if (dev && VEXAMTDGetDeviceInfo(dev, &info, sizeof info) == 0) block = info.erasesize;

  uint64_t prev_end = first;
  for (int i = 0; i < count; ++i) {
    const VEXA_FIS_DESC &e = pEntries[i];
    const uint64_t base = e.flash_base, stop = base + e.size;
    if (base < first || stop > end) {
      VEXA_LOG_AT(kOp,
                  "FIS directory is damaged: [%s] 0x%08lX+0x%08lX lies outside the flash "
                  "0x%08lX-0x%08lX",
                  name_of(e).c_str(), static_cast<unsigned long>(base),
                  static_cast<unsigned long>(e.size), static_cast<unsigned long>(first),
                  static_cast<unsigned long>(end));
      return -1;
    }
    if (base < prev_end) {
      VEXA_LOG_AT(kOp, "FIS directory is damaged: [%s] 0x%08lX+0x%08lX overlaps or precedes [%s]",
                  name_of(e).c_str(), static_cast<unsigned long>(base),
                  static_cast<unsigned long>(e.size), name_of(pEntries[i - 1]).c_str());
      return -1;
    }
    if (block != 0 && e.size % block != 0) {
      VEXA_LOG_AT(kOp,
                  "FIS directory is damaged: [%s] size 0x%08lX is not a multiple of the erase "
                  "block 0x%08lX",
                  name_of(e).c_str(), static_cast<unsigned long>(e.size),
                  static_cast<unsigned long>(block));
      return -1;
    }
    prev_end = stop;
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
