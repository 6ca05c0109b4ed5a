// Upper-casing UTF-16 text for the collation locale.
#include <climits>
#include <cstdlib>
#include <new>

#include <unicode/ustring.h>

#include <vlibc/unicode.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {

std::optional<std::u16string> upper(std::u16string_view text) {
  if (!check_locale()) return std::nullopt;
  // Bounds the length so the int32_t casts and the later len+1 stay in range.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) / 3 - 1) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
  try {
    // Starts with room for the input plus a terminator; when upper-casing grows the text (one unit
    // can map to several), the second attempt uses the exact size ICU reported.
    std::u16string out(text.size() + 1, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode err = U_ZERO_ERROR;
      int32_t len = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                 static_cast<int32_t>(text.size()), collation_locale(), &err);
      if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len) + 1, u'\0');
        continue;
      }
      // Any other failure, or an overflow on both attempts, falls through to ERR_GENERAL below.
      if (U_FAILURE(err)) break;
      out.resize(static_cast<std::size_t>(len));
      return out;
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
  VEXA_ERR(ERR_GENERAL);
  return std::nullopt;
}

}  // namespace vexa::unicode

extern "C" int VLIBCUnicodeUTF16StrUpper(const uint16_t *wszText, uint16_t **ppOut, int cchOut) {
  // *ppOut must be a heap buffer of cchOut UTF-16 units that realloc accepts, since it may be
  // grown and replaced.
  VEXA_CHECK(wszText && ppOut && *ppOut && cchOut > 0, -1);
  if (!vexa::unicode::check_locale()) return -1;
  const auto *src = reinterpret_cast<const UChar *>(wszText);
  const int32_t srclen = u_strlen(src);
  auto *dst = reinterpret_cast<UChar *>(*ppOut);
  // ICU refuses overlapping buffers: upper-casing in place goes through a copy.
  std::u16string copy;
  // Checks whether the input, with its terminator, overlaps the output buffer.
  if (src < dst + cchOut && dst < src + srclen + 1) {
    try {
      copy.assign(src, static_cast<std::size_t>(srclen));
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    src = copy.c_str();
  }
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = u_strToUpper(dst, cchOut, src, srclen, vexa::unicode::collation_locale(), &err);
  // A result exactly cchOut units long fits without its terminator and ICU only warns, so that
  // case grows the buffer too; for example, cchOut 4 with a 4-unit result reallocates to 10 bytes,
  // which is 5 units.
  if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) {
    void *bigger = len < INT32_MAX ? std::realloc(*ppOut, (static_cast<std::size_t>(len) + 1) * 2)
                                   : nullptr;
    if (!bigger) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    *ppOut = static_cast<uint16_t *>(bigger);
    dst = static_cast<UChar *>(bigger);
    err = U_ZERO_ERROR;
    len = u_strToUpper(dst, len + 1, src, srclen, vexa::unicode::collation_locale(), &err);
  }
  if (U_FAILURE(err)) {
    VEXA_ERR(ERR_GENERAL);
    return -1;
  }
  // The length in UTF-16 units, without the terminator.
  return len;
}
