// Reading the hardware-clock mode of "/etc/sysconfig/clock".
#include <strings.h>
#include <syslog.h>

#include <vexasettings/zone.h>
#include <vlibc/keyvalue.h>
#include "corelib/internal/diag.h"

// *pFlag is cleared first, so it is 0 on a read failure too. It becomes 1 only when UTC equals
// "true" ignoring case, for example "TRUE".
extern "C" int VEXAZoneIsDayLightSaving(int *pFlag) try {
  if (!pFlag) {
    syslog(LOG_ERR, "%s: parameter error", __func__);
    return -1;
  }
  *pFlag = 0;
  char utc[64] = {};
  if (VLIBCFileGetKeyValue(SZF_CLOCK, "UTC", utc, sizeof utc, 0) <= 0) {
    syslog(LOG_ERR, "%s: fail to get UTC", __func__);
    return -1;
  }
  if (::strcasecmp(utc, "true") == 0) *pFlag = 1;
  return 0;
} VEXA_ENTRY_CATCH(-1)
