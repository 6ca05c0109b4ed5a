// Runs a program from an argument vector, waiting for it or not.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <vlibc/proc.h>

#include "corelib/internal/proc_child.h"

extern "C" int VLIBCExecv(const char *szProg, char *const argv[], int blWait) {
  vexa::proc::SigchldWaitGuard guard;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    vexa::proc::child_streams_to_null();
    ::execv(szProg ? szProg : "", argv);
    // Not executable: end by the abort signal so that a waiting parent sees -1.
    // No core file for that.
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
    ::_exit(-1);
  }
  if (!blWait) return 0;
  int status = 0;
  if (vexa::Child(pid).wait(&status) != pid) return -1;
  return vexa::proc::exit_code(status);
}
