// Splitting a "key=value" line into a trimmed key and value.
#include <cstring>
#include <new>
#include <string>

#include <vlibc/keyvalue.h>
#include <vlibc/str.h>

#include "corelib/internal/diag.h"

// Works on a copy, so szLine is left unchanged even when it is an item of the list. The line is
// split at the first '=', and key and value are trimmed in place. A line with no '=', or a key for
// which VLIBCStrTrimSpace returns no positive result, fails with -1.
extern "C" int VLIBCStrSepPair(const char *szLine, PVLIBSZLIST *ppList) {
  VEXA_CHECK(szLine && ppList && *ppList, -1);
  std::string line;
  try {
    line.assign(szLine);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const std::size_t eq = line.find('=');
  VEXA_CHECK(eq != std::string::npos, -1);
  // Writing a zero over '=' ends the key, which makes key and value two C strings inside the copy.
  line[eq] = '\0';
  char *key = line.data();
  char *value = key + eq + 1;
  VEXA_CHECK(VLIBCStrTrimSpace(key, nullptr) > 0, -1);
  (void)VLIBCStrTrimSpace(value, nullptr);
  const int at = VLIBCSzListPush(ppList, key);
  if (at < 0) return -1;
  if (VLIBCSzListPush(ppList, value) < 0) {
    (void)VLIBCSzListRemove(*ppList, at);
    return -1;
  }
  return 0;
}
