// Trimming blanks and one pair of enclosing double quotes.
#include <cstring>

#include <vlibc/str.h>

#include "internal/diag.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int VLIBCStrTrimSpace(char *szSrc, char *szDst) {
  VEXA_CHECK(szSrc, -1);
  const std::size_t len = std::strlen(szSrc);
  // A destination inside the source after its first byte is refused with -1; a null destination
  // writes the result over szSrc itself.
  VEXA_CHECK(!(szDst > szSrc && szDst <= szSrc + len), -1);
  const char *begin = szSrc;
  const char *end = szSrc + len;
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  // Only one pair of quotes is removed, and only after the blanks: for ` "ab" ` the result is ab
  // and 2 is returned, while a lone quote stays.
  if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
    ++begin;
    --end;
  }
  const std::size_t n = static_cast<std::size_t>(end - begin);
  char *dst = szDst ? szDst : szSrc;
  std::memmove(dst, begin, n);
  dst[n] = '\0';
  return static_cast<int>(n);
}
