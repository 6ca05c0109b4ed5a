// Comparing UTF-8 texts ignoring case: upper-case both, then collate.
#include <vlibc/unicode.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB) {
  VEXA_CHECK(szA && szB, -2);
  return vexa::unicode::case_cmp(szA, szB);
}
