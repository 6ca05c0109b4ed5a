// Comparing the value of one key with an expected text.
#include <strings.h>
#include <syslog.h>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"

// Returns 1 when szKey's value equals szExpected ignoring case, 0 on a mismatch or a failed read,
// and defaultValue when the key is absent.
extern "C" int VLIBCFileCheckKeyValue(const char *szPath, const char *szKey,
                                      const char *szExpected, int defaultValue) {
  VEXA_CHECK(szPath && szKey && szExpected, 0);
  // A value of 512 bytes or more fails to fit, so r < 0 and the answer is 0.
  char value[512] = {};
  const int r = VLIBCFileGetKeyValue(szPath, szKey, value, sizeof value, 0);
  if (r < 0) {
    vexa::diag::log_line(LOG_DEBUG, vexa::diag::State::kWith, __FILE_NAME__, __LINE__,
                         "VLIBCFileGetKeyValue(%s) failed ", szKey);
    return 0;
  }
  if (r == 0) return defaultValue;
  return ::strcasecmp(value, szExpected) == 0 ? 1 : 0;
}
