// The factory number of disk slots.
#include <cstdlib>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"

// Returns the factory maxdisks value parsed as a base-10 integer, or 0 after a log line when the
// key cannot be read.
extern "C" int VLIBCConfMaxDisksGet(void) {
  static constexpr const char *kFile = "/etc.defaults/vexainfo.conf";
  static constexpr const char *kKey = "maxdisks";
  char value[64] = {};
  if (VLIBCFileGetKeyValue(kFile, kKey, value, sizeof value, 0) <= 0) {
    VEXA_LOG("Failed to VLIBCFileGetKeyValue(%s,%s)", kFile, kKey);
    return 0;
  }
  // A value without leading digits also yields 0.
  return static_cast<int>(std::strtol(value, nullptr, 10));
}
