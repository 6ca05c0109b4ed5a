// The boot-media plan of the process, kept by bootmedia/patch_plan.cpp.
#pragma once

#include <span>

#include "bootmedia/patch_info.h"

namespace vexa::boot {

// Takes a plan: its rows (at most UPDT_PATCH_INFO_MAX - 1), the partition
// devices (at most UPDT_PART_DEVICES_MAX - 1) and the flash directory device
// (NULL or "" for none); the rows after them are cleared.
void set_plan(std::span<const UPDT_PATCH_INFO> rows, std::span<const UPDT_PART_DEVICE> devs,
              const char *fisDevice);
// The used rows of the plan (the first gPatchInfoCount).
std::span<UPDT_PATCH_INFO> plan_rows();
// The flash directory device of the plan: "/dev/mtd5", "/dev/mtd7" or "".
const char *flash_directory_device();

}  // namespace vexa::boot
