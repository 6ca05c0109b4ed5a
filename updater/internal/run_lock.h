// One updater at a time: an exclusive flock(2) on UPDT_RUN_LOCK_FILE, held
// for the whole run. The kernel drops it when the holder ends in any way,
// so a killed updater never blocks the next one.
#pragma once

#include "corelib/internal/fd.h"

#define UPDT_RUN_LOCK_FILE "/tmp/lock/lock_update"

namespace updt {

class RunLock {
 public:
  enum class Result { kTaken, kBusy, kFailed };
  // Takes the lock without waiting.
  Result take();

 private:
  vexa::UniqueFd fd_;
};

}  // namespace updt
