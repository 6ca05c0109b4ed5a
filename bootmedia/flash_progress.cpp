// Progress of flash programming.
#include "bootmedia/flash_patch.h"
#include "bootmedia/internal/flash_progress.h"
#include "bootmedia/internal/context.h"

int64_t gBytesTotal = 0;
int64_t gBytesDone = 0;

namespace vexa::boot {
namespace {
int last_reported = -1;
int paused = 0;
}

FlashProgressPause::FlashProgressPause() { ++paused; }
FlashProgressPause::~FlashProgressPause() { --paused; }

void flash_progress_reset() { last_reported = -1; }

void flash_progress_report(bool force) {
  if (paused > 0) return;
  // With nothing to count (every marked image empty) the phase stays at its start.
  int64_t pct = 60;
  if (gBytesTotal > 0) {
    int64_t done = gBytesDone < 0 ? 0 : (gBytesDone > gBytesTotal ? gBytesTotal : gBytesDone);
    pct = 60 + (done * 40) / gBytesTotal;
  }
  if (!force && pct == last_reported) return;
  last_reported = static_cast<int>(pct);
  report_progress('P', static_cast<int>(pct));
}

}  // namespace vexa::boot
