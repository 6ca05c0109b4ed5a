// Comparing UTF-8 texts ignoring case: upper-case both, then collate.
#include <vlibc/unicode.h>

#include "internal/diag.h"
#include "internal/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB) {
  VEXA_CHECK(szA && szB, -2);
  // Both texts are upper-cased to UTF-16 and collated only once the collator opens; any failure
  // returns -2, which is distinct from -1, 0 and 1.
  if (!vexa::unicode::collator()) return -2;
  std::optional<std::u16string> a = vexa::unicode::upper_utf8(szA);
  if (!a) return -2;
  std::optional<std::u16string> b = vexa::unicode::upper_utf8(szB);
  if (!b) return -2;
  return vexa::unicode::collate(*a, *b);
}
