// Setting the DNS mode ("static" or "auto") and applying it.
#include <cstring>

#include <vexasettings/net.h>
#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"

extern "C" int VEXANetDnsModeSet(const char *szMode) try {
  VEXA_CHECK_PTR_LOG(szMode, -1);
  VEXA_CHECK(std::strcmp(szMode, "static") == 0 || std::strcmp(szMode, "auto") == 0, -1);
  const int set = VLIBCINFOSetKeyValue("dns_mode", szMode);
  // The update runs even when the mode could not be stored: it ends the
  // life of "/etc/resolv.conf.static" in every case.
  const int updated = VEXANetDnsUpdate();
  return set == 0 && updated == 0 ? 0 : -1;
} VEXA_ENTRY_CATCH(-1)
