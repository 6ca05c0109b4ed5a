// The old manutil settings file goes.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

int UpdateUnlinkManUtil(void) {
  constexpr const char *kPath = "/usr/vexa/etc/manutil.conf";
  int result = 0;
  // A missing file (ENOENT) counts as success, so a repeat run still returns 0; any other unlink
  // error gives -1.
  if (::unlink(kPath) != 0 && errno != ENOENT) {
    VEXA_LOG("Failed to update [%s], errno=%s", kPath, std::strerror(errno));
    result = -1;
  }
  // The outcome, 0 or -1, is logged in both cases.
  VEXA_LOG("%s, err: %d", "UpdateUnlinkManUtil", result);
  return result;
}
