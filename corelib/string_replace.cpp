// Replacing the first occurrence of a text: VLIBCStrReplace, VLIBCStrRemove.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include <vlibc/line.h>

#include "internal/diag.h"

extern "C" int VLIBCStrReplace(char *szText, const char *szOld, const char *szNew, char *szOut,
                               int cbOut) {
  VEXA_CHECK(szText && szOld && szNew, -1);
  const std::size_t len = std::strlen(szText), old_len = std::strlen(szOld),
                    new_len = std::strlen(szNew);
  // Needed size: the text with one old text replaced, and its zero.
  const long long needed = static_cast<long long>(len) + static_cast<long long>(new_len) -
                           static_cast<long long>(old_len) + 1;
  if (static_cast<long long>(cbOut) < needed) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return -1;
  }
  const char *at = std::strstr(szText, szOld);
  char *dest = szOut ? szOut : szText;
  if (!at) {
    // The output gets a copy of the text, cut to its size (the size check
    // above assumed a replacement that could shorten the text).
    if (dest != szText && cbOut > 0) {
      const std::size_t n = std::min(len, static_cast<std::size_t>(cbOut) - 1);
      std::memmove(dest, szText, n);
      dest[n] = '\0';
    }
    return 0;
  }
  // Built apart first, so the output may overlap the text in any way.
  std::string result;
  try {
    result.reserve(static_cast<std::size_t>(needed));
    result.append(szText, static_cast<std::size_t>(at - szText));
    result.append(szNew, new_len);
    result.append(at + old_len);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  std::memcpy(dest, result.c_str(), result.size() + 1);
  return 1;
}

extern "C" int VLIBCStrRemove(char *szText, const char *szOld, char *szOut, int cbOut) {
  return VLIBCStrReplace(szText, szOld, "", szOut, cbOut);
}
