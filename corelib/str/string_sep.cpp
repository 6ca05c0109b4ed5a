// Fields of a text: every delimiter ends one, empty fields included.
#include <vlibc/str.h>

#include "corelib/internal/tokens.h"

extern "C" int VLIBCStrSep(const char *szText, const char *szDelim, PVLIBSZLIST *ppList) {
  return vexa::tokens::split(szText, szDelim, ppList, true);
}
