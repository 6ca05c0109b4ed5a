// Deleting a DDNS provider: its section and its entries in the client's files.
#include <syslog.h>

#include <cerrno>

#include <vexasettings/ddns.h>
#include <vlibc/file_util.h>
#include <vlibc/keyvalue.h>
#include <vlibc/section.h>

#include "corelib/internal/diag.h"

// The client's entries are removed before the section. A status file is skipped when it is not a
// regular file. When removing a key from an existing file fails, the error is logged with errno
// and the library error code, and the function returns -1 with the section still in place.
extern "C" int VEXADDNSConfigDel(const char *szName) try {
  VEXA_CHECK(szName, -1);
  if (VLIBCFileIsRegular(SZF_DDNS_STATUS) && VLIBCFileRemoveKey(SZF_DDNS_STATUS, szName) < 0) {
    syslog(LOG_ERR,
           "%s:%d Failed to remove key [%s] from [/tmp/ddns.status], errno = %d (VLIB ErrCode [%X])",
           __FILE_NAME__, __LINE__, szName, errno, VLIBCErrGet());
    return -1;
  }
  if (VLIBCFileIsRegular(SZF_DDNS_LASTUPDATED) &&
      VLIBCFileRemoveKey(SZF_DDNS_LASTUPDATED, szName) < 0) {
    syslog(LOG_ERR,
           "%s:%d Failed to remove key [%s] from [/tmp/ddns.lastupdated], errno = %d (VLIB ErrCode "
           "[%X])",
           __FILE_NAME__, __LINE__, szName, errno, VLIBCErrGet());
    return -1;
  }
  return VLIBCFileRemoveSection(SZF_DDNS_CONF, szName);
} VEXA_ENTRY_CATCH(-1)
