// fork() with the child's standard streams on /dev/null.
#include <unistd.h>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"

extern "C" pid_t VLIBCProcFork(void) {
  pid_t pid = ::fork();
  if (pid < 0) {
    VEXA_LOG("fork error, errno=%m");
    return -1;
  }
  if (pid == 0) vexa::proc::child_streams_to_null();
  return pid;
}
