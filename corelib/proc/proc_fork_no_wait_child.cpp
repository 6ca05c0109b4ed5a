// Starts a background task in a grandchild adopted by the system.
#include <unistd.h>

#include <cerrno>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"

extern "C" int VLIBCProcForkNoWaitChild(void) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid > 0) {
    // Only the intermediate child: other children of the caller stay unwaited.
    int status = 0;
    (void)vexa::Child(pid).wait(&status);
    return 1;
  }
  pid_t grandchild = ::fork();
  if (grandchild < 0) {
    const int err = errno;
    VEXA_LOG("Failed to fork(). errno=[%d/%m]", err);
    ::_exit(-1);
  }
  if (grandchild > 0) ::_exit(0);
  vexa::proc::child_streams_to_null();
  ::sleep(1);
  return 0;
}
