// The static plans of the appliance models and the plan selection.
#include <syslog.h>

#include <iterator>

#include "bootmedia/patch_info.h"
#include "corelib/internal/diag.h"
#include "bootmedia/internal/plan.h"

namespace {

// Every placement field stays zero until UPDTInitPatchInfo fills it; the value passed as required
// goes in the last field.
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
// Looked up by SzUPDTGetDeviceByName; FIS Directory here is /dev/mtd5, the same device the junior
// selection passes as flash directory.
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
// Same look-up for the standard plan, whose FIS Directory is /dev/mtd7.
constexpr UPDT_PART_DEVICE kStandardDevices[] = {
    {"RedBoot", "/dev/mtd0"},        {"zImage", "/dev/mtd1"},        {"rd.gz", "/dev/mtd2"},
    {"AllLib.tgz", "/dev/mtd3"},     {"vendor", "/dev/mtd4"},        {"vexacfg", "/dev/mtd5"},
    {"RedBoot Config", "/dev/mtd6"}, {"FIS Directory", "/dev/mtd7"},
};

// Each plan leaves the row after its last one free.
static_assert(std::size(kBootPartTable) < UPDT_PATCH_INFO_MAX &&
              std::size(kJuniorTable) < UPDT_PATCH_INFO_MAX &&
              std::size(kStandardTable) < UPDT_PATCH_INFO_MAX);
// The strict less-than keeps one empty entry after each device table, where the scan of
// SzUPDTGetDeviceByName stops.
static_assert(std::size(kJuniorDevices) < UPDT_PART_DEVICES_MAX &&
              std::size(kStandardDevices) < UPDT_PART_DEVICES_MAX);

}  // namespace

// The boot-device flag wins when both are set. Each call clears every row and device of the
// previous plan before copying the chosen one.
extern "C" void UPDTSelectPatchInfo(int blUsbBoot, int blJunior) {
  if (blUsbBoot) {
    // With no devices, SzUPDTGetDeviceByName finds no FIS Directory, so UPDTInitPatchInfo fails
    // for this plan.
    vexa::boot::set_plan(kBootPartTable, {}, nullptr);
    VEXA_LOG("The VexaBoot partitions exist.");
  } else if (blJunior) {
    vexa::boot::set_plan(kJuniorTable, kJuniorDevices, "/dev/mtd5");
    VEXA_LOG("This is junior, gszDevMtdPartition=[%s]", vexa::boot::flash_directory_device());
  } else {
    vexa::boot::set_plan(kStandardTable, kStandardDevices, "/dev/mtd7");
    VEXA_LOG("This is not junior, gszDevMtdPartition=[%s]", vexa::boot::flash_directory_device());
  }
}
