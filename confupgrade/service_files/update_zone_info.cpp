// The configured time zone is applied again.
#include <syslog.h>

#include <memory>

#include <vexasettings/zone.h>
#include <vlibc/error.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

int UpdateZoneInfo(void) {
  char zone[256] = {};
  int len = 0;
  std::unique_ptr<char[]> larger;
  const char *name = zone;
  // The 256-byte stack buffer is tried first. Only ERR_BUFFER_TOO_SMALL with a positive len leads
  // to one retry in a zeroed heap buffer of len+1 bytes (len 300 gives 301). Any other error, a
  // failed nothrow allocation or a second failure returns -1.
  if (VEXAZoneGet(zone, sizeof zone, &len) < 0) {
    const bool too_small = VLIBCErrGet() == ERR_BUFFER_TOO_SMALL && len > 0;
    if (too_small) larger.reset(new (std::nothrow) char[static_cast<size_t>(len) + 1]());
    if (!larger || VEXAZoneGet(larger.get(), len + 1, &len) < 0) {
      VEXA_LOG("get timezone failed");
      return -1;
    }
    name = larger.get();
  }
  syslog(LOG_WARNING, "update zoneinfo: %s", name);
  // The zone just read is set again unchanged, so the current setting is reapplied.
  if (VEXAZoneSet(name) < 0) {
    VEXA_LOG("set timezone failed");
    return -1;
  }
  return 0;
}
