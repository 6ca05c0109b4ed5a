// Signals the process named by a process-identifier file.
#include <signal.h>

#include <vlibc/proc.h>

#include "corelib/internal/diag.h"

extern "C" int VLIBCProcSignalByPidFile(const char *szPath, int sig) {
  if (!szPath || sig < 0) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  // Only a real identifier: 0 and negative values would signal a whole
  // process group or every process.
  const int pid = VLIBCProcPidFileRead(szPath);
  if (pid <= 0) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  if (::kill(pid, sig) != 0) {
    VEXA_ERR(ERR_SYSTEM_CALL);
    return -1;
  }
  return 0;
}

extern "C" int VLIBCProcIsAliveByPidFile(const char *szPath) {
  return VLIBCProcSignalByPidFile(szPath, 0) == 0 ? 1 : 0;
}
