// Reading the configured time zone name.
#include <cstring>

#include <vexasettings/zone.h>
#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>

#include "corelib/internal/diag.h"

namespace {

// pLen receives the length even when szBuf is too small, so a caller can retry. For example,
// "Europe/Berlin" gives 13, which needs cbBuf of at least 14 for the terminator.
int read_zone(char *szBuf, int cbBuf, int *pLen) {
  VEXA_CHECK(szBuf && pLen, -1);
  char zone[256] = {};
  if (VLIBCFileGetKeyValue("/etc/vexainfo.conf", "timezone", zone, sizeof zone, 0) <= 0) return -1;
  const int len = static_cast<int>(std::strlen(zone));
  *pLen = len;
  if (cbBuf < len + 1) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return -1;
  }
  std::memcpy(szBuf, zone, static_cast<std::size_t>(len) + 1);
  return 0;
}

}  // namespace

// A shared, non-blocking lock covers the read. If unlocking fails, -1 is returned even after a
// successful read.
extern "C" int VEXAZoneGet(char *szBuf, int cbBuf, int *pLen) {
  if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SH_NB, 5) != 0) return -1;
  const int r = VEXA_ENTRY(-1, [&] { return read_zone(szBuf, cbBuf, pLen); });
  if (VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO) != 0) return -1;
  return r;
}
