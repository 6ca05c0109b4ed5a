// Upper-casing UTF-8 text.
#include <climits>
#include <cstring>

#include <vlibc/unicode.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrUpper(const char *szText, char *szOut, int cbOut) {
  VEXA_CHECK(szText && cbOut >= 0 && (cbOut == 0 || szOut), -1);
  // An empty text gives an empty result and returns 0 before any locale or ICU work.
  if (!*szText) {
    if (cbOut > 0) *szOut = '\0';
    return 0;
  }
  vexa::unicode::Upper8 upper;
  if (!vexa::unicode::upper_utf8(szText, upper)) return -1;
  const std::string_view utf8 = upper.view();
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const int len = static_cast<int>(utf8.size());
  // cbOut 0 only measures; a result of len bytes needs cbOut of at least len+1 (len 5 needs 6),
  // and a shorter buffer gets an empty string while len is still returned.
  if (cbOut > 0) {
    if (len < cbOut) {
      std::memcpy(szOut, utf8.data(), utf8.size());
      szOut[len] = '\0';
    } else {
      *szOut = '\0';
    }
  }
  return len;
}
