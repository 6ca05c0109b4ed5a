// Mounting the system partition at a fixed mount point, and unmounting it.
#include <cstdio>
#include <string>

#include "corelib/internal/diag.h"
#include "updater/internal/mount_table.h"
#include "corelib/internal/shell_quote.h"
#include "updater/version.h"

// The mount point is created with mkdir -p. If the table already lists this exact device at this
// directory, 0 is returned without mounting; otherwise mount runs. A nonzero exit status, or -1
// for a shell not started or killed by a signal, is returned as is.
extern "C" int UPDTMountRootPartition(const char *szDev, const char *szMountPoint) {
  if (!szDev || !szMountPoint) return -1;
  std::string cmd = "/bin/mkdir -p " + vexa::shell_quote(szMountPoint) + " > /dev/null 2>&1";
  int ret = updt::shell_status(cmd.c_str());
  if (ret != 0) {
    VEXA_LOG("fail to make directory :%s", szMountPoint);
    return ret;
  }
  if (updt::mount_table_has(szDev, szMountPoint)) {
    VEXA_LOG("already mounted. dev=%s, path=%s", szDev, szMountPoint);
    return 0;
  }
  cmd = "/bin/mount " + vexa::shell_quote(szDev) + " " + vexa::shell_quote(szMountPoint);
  ret = updt::shell_status(cmd.c_str());
  if (ret != 0) {
    VEXA_LOG("mount root partition failed. devPath=%s, path=%s", szDev, szMountPoint);
  }
  return ret;
}

// Forced unmount; the result is umount's exit status, or -1 when the shell did not run to an exit.
extern "C" int UPDTUmountRootPartition(const char *szMountPoint) {
  if (!szMountPoint) return -1;
  std::string cmd = "/bin/umount -f " + vexa::shell_quote(szMountPoint);
  return updt::shell_status(cmd.c_str());
}
