// Setting one DNS server.
#include <vexasettings/net.h>
#include <vlibc/list.h>

#include "corelib/internal/diag.h"

// Wraps the single address in a one-item list for VEXANetDnsListSet, and frees the list whether
// the push or the write failed or not.
extern "C" int VEXANetDnsSet(const char *szDns) try {
  VEXA_CHECK(szDns && *szDns && VEXANetAddrFamily(szDns) != 0, -1);
  PVLIBSZLIST list = VLIBCSzListAlloc(512);
  if (!list) return -1;
  int r = VLIBCSzListPush(&list, szDns) < 0 ? -1 : VEXANetDnsListSet(list);
  VLIBCSzListFree(list);
  return r;
} VEXA_ENTRY_CATCH(-1)
