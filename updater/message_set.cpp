// The one extra message of the message file.
#include <vlibc/keyvalue.h>

#include "updater/report.h"

extern "C" int UPDTMessageSet(const char *szText) {
  if (gblReportsOff) return 0;
  return VLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, "extramsg", szText, "%s=\"%s\"\n");
}
