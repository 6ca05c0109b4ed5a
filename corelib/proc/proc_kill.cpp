// Signals every process of a name: terminate, then kill what is left.
#include <signal.h>
#include <time.h>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"

namespace {
constexpr int kMaxPids = 256;
}

extern "C" int VLIBCProcKill(const char *szName, int blForce) {
  if (!szName) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  int pids[kMaxPids];
  int n = VLIBCPs(szName, pids, kMaxPids);
  if (n < 0) return -1;
  // VLIBCPs counts every match but fills at most 256 pids. With 300 matches, only the first 256
  // are signalled, and 256 is returned.
  if (n > kMaxPids) n = kMaxPids;
  for (int i = 0; i < n; ++i) {
    // A line whose identifier parsed as 0 is skipped, since kill with 0 would signal the whole
    // process group.
    if (pids[i] > 0) (void)::kill(pids[i], blForce ? SIGKILL : SIGTERM);
  }
  // SIGTERM gets 100 ms before the second listing, and whatever is still listed then gets SIGKILL.
  if (!blForce) {
    struct timespec pause = {0, 100 * 1000 * 1000};
    (void)::nanosleep(&pause, nullptr);
  }
  int left = VLIBCPs(szName, pids, kMaxPids);
  if (left < 0) return -1;
  if (left > kMaxPids) left = kMaxPids;
  for (int i = 0; i < left; ++i) {
    if (pids[i] > 0) (void)::kill(pids[i], SIGKILL);
  }
  return n;
}
