// Upper-casing UTF-8 text.
#include <climits>
#include <cstring>

#include <vlibc/unicode.h>

#include "internal/diag.h"
#include "internal/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrUpper(const char *szText, char *szOut, int cbOut) {
  VEXA_CHECK(szText && cbOut >= 0 && (cbOut == 0 || szOut), -1);
  if (!*szText) {
    if (cbOut > 0) *szOut = '\0';
    return 0;
  }
  // Upper-casing yields UTF-16, so the result is converted back to UTF-8 before its byte length is
  // known.
  std::optional<std::u16string> upper = vexa::unicode::upper_utf8(szText);
  if (!upper) return -1;
  std::optional<std::string> utf8 = vexa::unicode::to_utf8(*upper);
  if (!utf8) return -1;
  if (utf8->size() > static_cast<std::size_t>(INT_MAX)) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const int len = static_cast<int>(utf8->size());
  // With cbOut 0 only the length is returned; a result of len bytes needs cbOut of at least len+1,
  // and a shorter buffer gets an empty string.
  if (cbOut > 0) {
    if (len < cbOut) {
      std::memcpy(szOut, utf8->c_str(), utf8->size() + 1);
    } else {
      *szOut = '\0';
    }
  }
  return len;
}
