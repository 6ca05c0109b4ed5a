// Drops the inherited lock files in a child process.
#include <unistd.h>

#include <vlibc/lock.h>

#include "corelib/internal/lock_table.h"

// Runs in a freshly forked child, where no other thread exists; the table
// mutex is not taken because another thread of the parent may have held it
// at the moment of the fork. Closing (not unlocking) keeps the parent's locks.
extern "C" int VLIBCFileLockCloseAll(void) {
  int rc = 0;
  for (auto &e : vexa::lock::table()) {
    e.refs = 0;
    if (e.fd >= 0) {
      if (::close(e.fd) != 0) rc = -1;
      e.fd = -1;
      e.op = 0;
    }
  }
  return rc;
}
