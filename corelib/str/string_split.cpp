// Shared splitter of VLIBCStrTok and VLIBCStrSep.
#include <cstring>
#include <new>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/tokens.h"

namespace vexa::tokens {

int split(const char *szText, const char *szDelim, PVLIBSZLIST *ppList, bool keep_empty) {
  VEXA_CHECK(szText && szDelim && ppList && *ppList, -1);
  // The text is copied: it may be an item of the very list that grows.
  std::string text;
  try {
    text.assign(szText);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  int count = 0;
  char *p = text.data();
  for (;;) {
    const std::size_t n = std::strcspn(p, szDelim);
    const bool last = p[n] == '\0';
    p[n] = '\0';
    if (n > 0 || keep_empty) {
      if (VLIBCSzListPush(ppList, p) < 0) return -1;
      ++count;
    }
    if (last) return count;
    p += n + 1;
  }
}

}  // namespace vexa::tokens
