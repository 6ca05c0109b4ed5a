// Detach step 2 of a child that is about to execute another program.
#include <unistd.h>

#include "internal/proc_child.h"

namespace vexa::proc {

void child_leave_caller() {
  // LOCK-CLOSE-ALL: call VLIBCFileLockCloseAll() (vlibc/lock.h) here once the
  // lock-file table lands, so that the program does not inherit open lock files.
  (void)::setsid();
  (void)::chdir("/");
}

}  // namespace vexa::proc
