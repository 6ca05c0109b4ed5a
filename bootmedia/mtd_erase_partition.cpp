// Erasing a whole MTD partition.
#include "bootmedia/internal/mtd_whole_partition.h"

// Erases the whole partition with one MEMERASE request from 0 to the size MEMGETINFO reports; 0,
// or -1.
extern "C" int VEXAMTDErasePartition(const char *szDev) {
  return vexa::boot::mtd_whole_partition_request(__func__, szDev, MEMERASE,
                                                 "Could not erase MTD device: %s, errno = %d\n");
}
