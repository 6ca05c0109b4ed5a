// Locking and unlocking a whole MTD partition.
#include "bootmedia/internal/mtd_whole_partition.h"

// blLock of exactly 1 locks; any other value unlocks, through the same open, geometry read and
// single whole-partition request as the erase.
extern "C" int VEXAMTDILock(const char *szDev, int blLock) {
  return vexa::boot::mtd_whole_partition_request(
      __func__, szDev, blLock == 1 ? MEMLOCK : MEMUNLOCK,
      "Could not lock/unlock MTD device: %s, errno = %d\n");
}

// Fixed-direction wrappers; both return 0 or -1.
extern "C" int VEXAMTDLockPartition(const char *szDev) { return VEXAMTDILock(szDev, 1); }

extern "C" int VEXAMTDUnlockPartition(const char *szDev) { return VEXAMTDILock(szDev, 0); }
