// UTF-8 <-> UTF-16 conversion with ICU.
#include <climits>
#include <new>

#include <unicode/ustring.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {

std::optional<std::u16string> to_utf16(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX) / 2 - 1) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
  try {
    // A UTF-8 text never needs more UTF-16 code units than it has bytes.
    std::u16string out(utf8.size() + 1, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &len, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &err);
    if (U_FAILURE(err)) {
      VEXA_ERR(ERR_GENERAL);
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(len));
    return out;
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
}

std::optional<std::string> to_utf8(std::u16string_view utf16) {
  if (utf16.size() > static_cast<std::size_t>(INT32_MAX) / 3 - 1) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
  try {
    // At most three bytes per code unit (a surrogate pair gives four for two).
    std::string out(utf16.size() * 3 + 1, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, utf16.data(),
                static_cast<int32_t>(utf16.size()), &err);
    if (U_FAILURE(err)) {
      VEXA_ERR(ERR_GENERAL);
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(len));
    return out;
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return std::nullopt;
  }
}

}  // namespace vexa::unicode
