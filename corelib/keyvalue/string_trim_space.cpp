// Trimming of blanks and one pair of enclosing double quotes.
#include <cstring>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/keyvalue_line.h"

extern "C" int VLIBCStrTrimSpace(char *szSrc, char *szDst) {
  VEXA_CHECK(szSrc, -1);
  const std::size_t len = std::strlen(szSrc);
  if (!szDst) szDst = szSrc;
  // Copying forward into a destination that starts inside the source would
  // overwrite bytes not yet read.
  VEXA_CHECK(!(szDst > szSrc && szDst <= szSrc + len), -1);
  const std::string_view t = vexa::kv::trim({szSrc, len});
  std::memmove(szDst, t.data(), t.size());
  szDst[t.size()] = '\0';
  return static_cast<int>(t.size());
}
