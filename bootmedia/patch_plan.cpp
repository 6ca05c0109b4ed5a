// The one boot-media plan of the process (bootmedia/patch_info.h): its
// rows, the partition devices, the erase block size and the flash directory
// device. Only the plan selection and the plan passes write them.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "bootmedia/patch_info.h"
#include "bootmedia/internal/plan.h"

UPDT_PATCH_INFO gPatchInfo[UPDT_PATCH_INFO_MAX];
int gPatchInfoCount = 0;
UPDT_PART_DEVICE gPartDevices[UPDT_PART_DEVICES_MAX];
uint32_t gEraseBlockSize = 0;

namespace vexa::boot {
namespace {

// "/dev/mtd5" or "/dev/mtd7"; empty for the boot-partition plan.
char fis_device[UPDT_FIS_DEVICE_SIZE] = "";

}  // namespace

void set_plan(std::span<const UPDT_PATCH_INFO> rows, std::span<const UPDT_PART_DEVICE> devs,
              const char *fisDevice) {
  const size_t nrows = std::min<size_t>(rows.size(), UPDT_PATCH_INFO_MAX - 1);
  const size_t ndevs = std::min<size_t>(devs.size(), UPDT_PART_DEVICES_MAX - 1);
  std::fill(std::begin(gPatchInfo), std::end(gPatchInfo), UPDT_PATCH_INFO{});
  std::fill(std::begin(gPartDevices), std::end(gPartDevices), UPDT_PART_DEVICE{});
  std::copy_n(rows.begin(), nrows, gPatchInfo);
  std::copy_n(devs.begin(), ndevs, gPartDevices);
  gPatchInfoCount = static_cast<int>(nrows);
  std::snprintf(fis_device, sizeof fis_device, "%s", fisDevice ? fisDevice : "");
}

std::span<UPDT_PATCH_INFO> plan_rows() {
  const int n = std::clamp(gPatchInfoCount, 0, UPDT_PATCH_INFO_MAX - 1);
  return {gPatchInfo, static_cast<size_t>(n)};
}

const char *flash_directory_device() { return fis_device; }

}  // namespace vexa::boot

extern "C" const char *UPDTFlashDirectoryDevice(void) {
  return vexa::boot::flash_directory_device();
}
