// The old PHP settings file goes.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

int UpdateUnlinkOldPHPConf(void) {
  int result = 0;
  // ENOENT means the file is already gone and counts as success; any other error is logged with
  // errno's text and gives -1.
  if (::unlink("/usr/vexa/etc/php.ini") != 0 && errno != ENOENT) {
    VEXA_LOG("Failed to remove /usr/vexa/etc/php.ini, errno=(%s)", std::strerror(errno));
    result = -1;
  }
  // The final status is logged whatever the outcome.
  VEXA_LOG("%s, err: %d", "UpdateUnlinkOldPHPConf", result);
  return result;
}
