// The mount table as the update driver reads it, and shell exit statuses.
#include <cstring>

#include "corelib/internal/shell_run.h"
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
  const vexa::ShellRun run = vexa::shell_run(szCmd);
  return run.started && run.signal == 0 ? run.exit_code : -1;
}

}  // namespace updt
