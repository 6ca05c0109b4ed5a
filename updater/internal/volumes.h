// The data volumes mounted on the appliance.
#pragma once

#include <vlibc/list.h>

namespace updt {

// Pushes onto *ppList, in table order, the mount directories that begin with
// "/volume" and are mounted read-write ("rw" options), "aufs" skipped.
// 0, or -1 with the library error state recorded.
int mounted_volumes(PVLIBSZLIST *ppList);

// A path "/volume" followed by decimal digits and then nothing or "/".
bool is_internal_volume(const char *szPath);

}  // namespace updt
