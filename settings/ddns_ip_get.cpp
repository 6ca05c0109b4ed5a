// Reading one live address of the DDNS client.
#include <syslog.h>

#include <vexasettings/ddns.h>
#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"

extern "C" int VEXADDNSIpGet(const char *szKey, char *szBuf, int cbBuf) try {
  VEXA_CHECK(szKey && szBuf && cbBuf > 0, -1);
  // A positive count from the key-value read returns 1.
  if (VLIBCFileGetKeyValue(SZF_DDNS_INFO, szKey, szBuf, cbBuf, 0) > 0) return 1;
  vexa::copy_cut(szBuf, static_cast<std::size_t>(cbBuf), "0.0.0.0");
  syslog(LOG_ERR, "%s(%s:%d): Get [%s] IP failed\n", __func__, __FILE_NAME__, __LINE__, szKey);
  return 0;
} VEXA_ENTRY_CATCH(-1)
