// The kernel MTD driver's buffer, held for the boot-media and staging part of an update.
#include <platform/device_io.h>

#include "updater/driver.h"

extern "C" int UPDTMallocMtdDriverBuffer(int flag) {
  return static_cast<int>(VEXAMtdBufferSyscall(flag));
}
