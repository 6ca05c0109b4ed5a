// Tokens of a text: runs of non-delimiter characters, empty ones skipped.
#include <vlibc/str.h>

#include "corelib/internal/tokens.h"

extern "C" int VLIBCStrTok(const char *szText, const char *szDelim, PVLIBSZLIST *ppList) {
  return vexa::tokens::split(szText, szDelim, ppList, false);
}
