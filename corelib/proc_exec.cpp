// Runs a program with a short argument list and waits for it.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <vlibc/proc.h>

#include "internal/diag.h"
#include "internal/proc_child.h"

extern "C" int VLIBCExec(const char *szProg, const char *szArg1, const char *szArg2,
                         const char *szArg3, const char *szArg4) {
  // Everything the child needs is built before the fork: the child only
  // makes system calls until it executes the program.
  const char *argv[6] = {szProg, nullptr, nullptr, nullptr, nullptr, nullptr};
  const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
  for (int i = 0; i < 4 && args[i]; ++i) argv[i + 1] = args[i];

  // The child's environment is the caller's PATH alone.
  std::string path_var;
  const char *envp[2] = {nullptr, nullptr};
  if (const char *path = std::getenv("PATH")) {
    path_var.assign("PATH=").append(path);
    envp[0] = path_var.c_str();
  }

  int result = -1;
  {
    vexa::proc::SigchldWaitGuard guard;
    pid_t pid = ::fork();
    if (pid == 0) {
      vexa::proc::child_streams_to_null();
      vexa::proc::child_leave_caller();
      ::execve(szProg ? szProg : "", const_cast<char *const *>(argv),
               const_cast<char *const *>(envp));
      ::_exit(-1);
    }
    if (pid > 0) {
      int status = 0;
      if (vexa::proc::wait_child(pid, &status) == pid) {
        result = vexa::proc::exit_code(status);
      } else if (errno == ECHILD) {
        result = 0;  // reaped by the system (SIGCHLD ignored)
      }
    }
  }
  if (result == -1) VEXA_ERR(ERR_EXEC);
  return result;
}
