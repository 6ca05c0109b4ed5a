// The static plans of the appliance models and the plan selection.
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "bootmedia/patch_info.h"
#include "corelib/internal/diag.h"
#include "bootmedia/internal/context.h"

UPDT_PATCH_INFO gPatchInfo[UPDT_PATCH_INFO_MAX];
int gPatchInfoCount = 0;
UPDT_PART_DEVICE gPartDevices[UPDT_PART_DEVICES_MAX];
uint32_t gEraseBlockSize = 0;

namespace {

constexpr UPDT_PATCH_INFO row(const char *part, const char *file, int required) {
  return UPDT_PATCH_INFO{part, file, 0, 0, 0, 0, 0, 0, required};
}

// Images on the boot partition of appliances that boot from the boot device.
constexpr UPDT_PATCH_INFO kBootPartTable[] = {
    row("zImage", "zImage", 1),
    row("rd.gz", "rd.bin", 1),
    row("vendor", "vendor", 0),
};

// Movable partitions first, fixed ones last: a shift ends before the first fixed one.
constexpr UPDT_PATCH_INFO kJuniorTable[] = {
    row("RedBoot", UPDT_BOOTLOADER_FILE, 1),
    row("zImage", "zImage", 1),
    row("rd.gz", "rd.bin", 1),
    row("vendor", "vendor", 1),
    row("RedBoot Config", "RedBoot Config", 1),
    row("FIS Directory", "FIS Directory", 1),
};
constexpr UPDT_PART_DEVICE kJuniorDevices[] = {
    {"RedBoot", "/dev/mtd0"}, {"zImage", "/dev/mtd1"},         {"rd.gz", "/dev/mtd2"},
    {"vendor", "/dev/mtd3"},  {"RedBoot Config", "/dev/mtd4"}, {"FIS Directory", "/dev/mtd5"},
};

constexpr UPDT_PATCH_INFO kStandardTable[] = {
    row("RedBoot", UPDT_BOOTLOADER_FILE, 1),
    row("zImage", "zImage", 1),
    row("rd.gz", "rd.bin", 1),
    row("AllLib.tgz", "AllLib.tgz", 1),
    row("vendor", "vendor", 1),
    row("vexacfg", "vexacfg", 1),
    row("RedBoot Config", "RedBoot Config", 1),
    row("FIS Directory", "FIS Directory", 1),
};
constexpr UPDT_PART_DEVICE kStandardDevices[] = {
    {"RedBoot", "/dev/mtd0"},        {"zImage", "/dev/mtd1"},        {"rd.gz", "/dev/mtd2"},
    {"AllLib.tgz", "/dev/mtd3"},     {"vendor", "/dev/mtd4"},        {"vexacfg", "/dev/mtd5"},
    {"RedBoot Config", "/dev/mtd6"}, {"FIS Directory", "/dev/mtd7"},
};

template <size_t N>
void take(const UPDT_PATCH_INFO (&rows)[N], const UPDT_PART_DEVICE *devs, size_t ndevs) {
  static_assert(N < UPDT_PATCH_INFO_MAX);
  std::fill(std::begin(gPatchInfo), std::end(gPatchInfo), UPDT_PATCH_INFO{});
  std::fill(std::begin(gPartDevices), std::end(gPartDevices), UPDT_PART_DEVICE{});
  std::copy(std::begin(rows), std::end(rows), gPatchInfo);
  if (devs) std::copy(devs, devs + std::min<size_t>(ndevs, UPDT_PART_DEVICES_MAX - 1), gPartDevices);
  gPatchInfoCount = static_cast<int>(N);
}

void set_fis_device(const char *dev) {
  const UPDT_BOOT_CONTEXT &ctx = vexa::boot::context();
  std::snprintf(ctx.szDevMtdPartition, ctx.cbDevMtdPartition, "%s", dev);
}

}  // namespace

extern "C" void UPDTSelectPatchInfo(int blUsbBoot, int blJunior) {
  if (blUsbBoot) {
    take(kBootPartTable, nullptr, 0);
    VEXA_LOG("The VexaBoot partitions exist.");
  } else if (blJunior) {
    set_fis_device("/dev/mtd5");
    take(kJuniorTable, kJuniorDevices, std::size(kJuniorDevices));
    VEXA_LOG("This is junior, gszDevMtdPartition=[%s]", vexa::boot::context().szDevMtdPartition);
  } else {
    set_fis_device("/dev/mtd7");
    take(kStandardTable, kStandardDevices, std::size(kStandardDevices));
    VEXA_LOG("This is not junior, gszDevMtdPartition=[%s]", vexa::boot::context().szDevMtdPartition);
  }
}
