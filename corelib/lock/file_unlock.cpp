// Releases file locks taken with VLIBCFileLock.
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/lock_table.h"

namespace vexa::lock {

// Releases each held entry whose bit is set; the caller holds table_mutex. An entry with refs
// above 1 only drops one reference, and at 1 it is unlocked, closed and reset. Returns -1 if any
// flock or close failed.
int unlock_locked(std::uint32_t bits) {
  int rc = 0;
  for (Entry &e : table()) {
    if ((bits & e.bit) == 0 || e.fd < 0) continue;
    if (e.refs > 1) {
      --e.refs;
      continue;
    }
    if (::flock(e.fd, LOCK_UN) != 0) {
      VEXA_ERR(ERR_UNLOCK_FAILED);
      rc = -1;
    }
    // Closed and reset even when flock failed, so the entry never stays marked as held.
    if (::close(e.fd) != 0) rc = -1;
    e.fd = -1;
    e.refs = 0;
    e.op = 0;
  }
  return rc;
}

}  // namespace vexa::lock

extern "C" int VLIBCFileUnlock(int lockBits) {
  std::lock_guard guard(vexa::lock::table_mutex());
  // The operation bits are masked off, so the same value given to VLIBCFileLock can be passed back
  // here.
  return vexa::lock::unlock_locked(static_cast<std::uint32_t>(lockBits) & ~vexa::lock::kOpMask);
}
