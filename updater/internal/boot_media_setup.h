// How the update run and vexaupdate-plan hand their state to the boot media.
#pragma once

#include <string>

namespace updt {

// Plan selection (UPDTSelectPatchInfo); the flash directory device it chose
// is taken into gszDevMtdPartition and returned ("" for the boot partition).
std::string select_plan(bool usbBoot, bool junior);

// Hands the boot media a copy of the update directory (gszUpdateDir, known
// and absolute by now), the volume, the junior and group-update flags,
// UPDTExecute, and UPDTProgressWrite when `progress`.
void set_boot_context(bool progress);

}  // namespace updt
