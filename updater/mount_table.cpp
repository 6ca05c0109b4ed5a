// The mount table as the update driver reads it, and shell exit statuses.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "updater/internal/mount_table.h"

namespace updt {

bool mount_table_has(const char *szDev, const char *szDir) {
  bool found = false;
  (void)each_mount([&](const MountEntry &e) {
    found = std::strcmp(e.dir, szDir) == 0 && std::strcmp(e.dev, szDev) == 0;
    return !found;
  });
  return found;
}

int shell_status(const char *szCmd) {
  int status = std::system(szCmd);
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace updt
