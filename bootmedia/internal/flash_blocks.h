// Rewriting only the erase blocks of a partition that change.
//
// A partition is rewritten in three steps (erase, write, read back). Erasing
// a NOR block takes about a second and programming it a second more; a block
// that already holds what the rewrite would leave there (the source's bytes,
// 0xFF past the source's end up to the end of the partition) is left alone:
// the first step reads it back and compares it instead of erasing it, and
// the second step skips its bytes. The read-back of the third step covers
// the whole source as before.
#pragma once

#include <stddef.h>

#include <cstdint>
#include <vector>

namespace vexa::boot {

// What the erase step did to each erase block of the partition.
struct BlockPlan {
  uint32_t block = 0;          // erase block size of the device
  std::vector<bool> rewrite;   // block i was erased: its bytes are to be programmed

  // Whether the bytes of block i are to be written (blocks beyond the
  // partition are: a write there fails as it would without the plan).
  bool writes(uint64_t i) const { return block == 0 || i >= rewrite.size() || rewrite[i]; }
};

// The erase step, in place of VEXAMTDErasePartition: every block of `dev`
// whose content differs from what it must hold after `src` is written is
// erased, neighbouring blocks in one request (a partition that differs in
// every block gets the one whole-partition erase). A block that cannot be
// compared because the source cannot be read is erased; a device that
// cannot be read back fails the step before anything is erased. Logs as
// VEXAMTDErasePartition does; 0, or -1.
int erase_changed_blocks(const char *src, const char *dev, BlockPlan &plan);

// The write step, in place of UPDTCopyFile (same checks, log lines and
// progress): the source is copied chunk by chunk onto the device, except the
// bytes of blocks the plan left alone, which are counted as written.
int copy_into_erased(const char *src, const char *dev, long long expected, size_t chunk,
                     const BlockPlan &plan);

}  // namespace vexa::boot
