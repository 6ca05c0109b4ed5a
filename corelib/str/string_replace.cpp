// Replacing the first occurrence of a text inside a text.
#include <cstring>

#include <vlibc/str.h>

#include "corelib/internal/diag.h"

extern "C" {

// Replaces only the first occurrence. The size check runs before the search, as if a replacement
// will happen: "abcdef", "cd" to "XYZ" needs 6+3-2+1 = 8, so cbBuf 7 fails and cbBuf 8 gives
// "abXYZef". A null szOut, or one equal to szText, edits the text in place. Returns 1 after a
// replacement, 0 when the old text is absent, and -1 on error.
int VLIBCStrReplace(char *szText, const char *szOld, const char *szNew, char *szOut, int cbBuf) {
  VEXA_CHECK(szText && szOld && szNew && cbBuf >= 0, -1);
  const std::size_t len = std::strlen(szText);
  const std::size_t old_len = std::strlen(szOld);
  const std::size_t new_len = std::strlen(szNew);
  // The lengths are cast to long long, so a replacement that shortens the text cannot wrap around
  // to a huge size.
  if (static_cast<long long>(len + new_len) - static_cast<long long>(old_len) + 1 > cbBuf) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return -1;
  }
  char *hit = std::strstr(szText, szOld);
  if (szOut == szText) szOut = nullptr;
  if (!hit) {
    if (szOut && cbBuf > 0) {
      // The copy is cut to cbBuf-1 characters because the size check assumed a change in length.
      // For example, "abcdef" with old "xyz" and new "" needs 4, so cbBuf 4 passes and the copy
      // becomes "abc".
      const std::size_t n = len < static_cast<std::size_t>(cbBuf) ? len : cbBuf - 1U;
      std::memmove(szOut, szText, n);
      szOut[n] = '\0';
    }
    return 0;
  }
  const std::size_t before = static_cast<std::size_t>(hit - szText);
  const std::size_t rest = len - before - old_len;
  if (szOut) {
    std::memmove(szOut, szText, before);
    std::memmove(szOut + before, szNew, new_len);
    std::memmove(szOut + before + new_len, hit + old_len, rest + 1);
  } else {
    // The tail is moved first, together with its zero (rest + 1), and the new text is then placed
    // into the gap. memmove allows the overlapping ranges.
    std::memmove(hit + new_len, hit + old_len, rest + 1);
    std::memmove(hit, szNew, new_len);
  }
  return 1;
}

int VLIBCStrRemove(char *szText, const char *szOld, char *szOut, int cbBuf) {
  return VLIBCStrReplace(szText, szOld, "", szOut, cbBuf);
}

}  // extern "C"
