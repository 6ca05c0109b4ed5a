// What an update would do, found without doing it: the analysis and the
// boot-media plan of the update run, for vexaupdate-plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "updater/version.h"

namespace updt {

// One FIS directory entry: as it is, and as the update would leave it.
struct PlanPartition {
  std::string name;
  bool rewrite = false;
  uint32_t oldBase = 0, oldSize = 0, oldLength = 0;
  uint32_t newBase = 0, newSize = 0, newLength = 0;
};

// One image of the boot-partition plan.
struct PlanImage {
  std::string name;
  bool rewrite = false;
  uint64_t size = 0;  // bytes of the update's image (0 when the update has none)
};

struct Plan {
  int result = 0;               // the result the update run would end with at this point
  UPDT_VERSION installed{};     // zero when unreadable
  UPDT_VERSION update{};        // zero when unreadable
  bool bootPartition = false;   // else flash
  std::vector<PlanPartition> partitions;  // flash, in directory order
  std::vector<PlanImage> images;          // boot partition
  int signature = 0;            // UPDT_SIGNATURE_* (updater/signature.h)
  // An interrupted run is pending (its journal is not clean): the run would
  // first put the saved originals back. On flash the plan then starts from
  // the directory entries the journal saved, which that recovery restores.
  bool recovery = false;
  uint32_t eraseBlock = 0;      // flash: bytes of an erase block
};

// Runs the checks of the update run on the update directory `dir` up to
// the first write (run journal, signature, analysis, images, boot-media
// plan; updater/internal/update_checks.h), writing nothing:
// the report files are turned off (gblReportsOff) for the rest of the
// process, and the working directory becomes the update directory.
Plan make_plan(const char *dir);

}  // namespace updt
