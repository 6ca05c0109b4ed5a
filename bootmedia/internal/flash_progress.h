// Progress reports of the programming phase (stage 'P', 60 to 100).
#pragma once

namespace vexa::boot {

// Forgets the last reported value, so the next report is written.
void flash_progress_reset();
// Reports the current percentage; an unchanged value is not written again
// unless `force` is set (the file would get the same report).
void flash_progress_report(bool force = false);

// While one exists, nothing is reported (the rollback copies through the
// same helpers as the programming, but is not part of its progress).
class FlashProgressPause {
 public:
  FlashProgressPause();
  ~FlashProgressPause();
  FlashProgressPause(const FlashProgressPause &) = delete;
  FlashProgressPause &operator=(const FlashProgressPause &) = delete;
};

}  // namespace vexa::boot
