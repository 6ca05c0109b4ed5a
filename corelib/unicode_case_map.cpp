// Upper-casing UTF-8 directly (ICU case mapping of the collation locale),
// and the case-insensitive comparison built on it.
#include <algorithm>
#include <climits>
#include <new>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

UCaseMap *g_case_map = nullptr;  // kept until the process ends, like the collator

// Cached like the collator, but the locale is checked before opening; a failure leaves g_case_map
// null, so a later call tries again.
UCaseMap *case_map() {
  if (g_case_map) return g_case_map;
  if (!check_locale()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap *m = ucasemap_open(collation_locale(), 0, &err);
  if (U_FAILURE(err) || !m) {
    if (m) ucasemap_close(m);
    VEXA_ERR(ERR_GENERAL);
    return nullptr;
  }
  g_case_map = m;
  return g_case_map;
}

// Keeps text lengths well inside int32_t for ICU's length parameters.
constexpr std::size_t kMaxText = INT32_MAX / 4;

}  // namespace

// Walks code points with U8_NEXT, which yields a negative value for an ill-formed sequence; texts
// longer than kMaxText bytes are refused outright.
bool valid_utf8(std::string_view text) {
  if (text.size() > kMaxText) return false;
  const auto *p = reinterpret_cast<const uint8_t *>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// On success out.data_ points into out's inline buffer or heap_, and size_ counts bytes without a
// terminator.
bool upper_utf8(std::string_view utf8, Upper8 &out) {
  // ASCII text maps letter by letter (a-z to A-Z, as in the root locale's
  // case mapping) without the general machinery.
  if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0x80) == 0; })) {
    char *dst = out.buf_;
    // Upper-casing ASCII keeps the byte count, so heap_ is needed only when the text is longer
    // than the inline buffer.
    if (utf8.size() > sizeof out.buf_) {
      try {
        out.heap_.resize(utf8.size());
      } catch (const std::bad_alloc &) {
        VEXA_ERR(ERR_OUT_OF_MEMORY);
        return false;
      }
      dst = out.heap_.data();
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char ch = utf8[i];
      dst[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    out.data_ = dst;
    out.size_ = utf8.size();
    return true;
  }
  // The case map is fetched first, so a locale that is not listed fails before validation runs.
  UCaseMap *m = case_map();
  if (!m) return false;
  // ICU's UTF-8 case mapping passes ill-formed bytes through; they are refused first.
  if (!valid_utf8(utf8)) {
    VEXA_ERR(ERR_GENERAL);
    return false;
  }
  const auto n = static_cast<int32_t>(utf8.size());
  UErrorCode err = U_ZERO_ERROR;
  // Non-ASCII mapping can change the byte count; on overflow len is the size needed, and the
  // second call writes into heap_, which is sized len+1.
  int32_t len = ucasemap_utf8ToUpper(m, out.buf_, sizeof out.buf_, utf8.data(), n, &err);
  out.data_ = out.buf_;
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    try {
      out.heap_.assign(static_cast<std::size_t>(len) + 1, '\0');
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return false;
    }
    err = U_ZERO_ERROR;
    len = ucasemap_utf8ToUpper(m, out.heap_.data(), len + 1, utf8.data(), n, &err);
    out.data_ = out.heap_.data();
  }
  if (U_FAILURE(err)) {
    VEXA_ERR(ERR_GENERAL);
    return false;
  }
  out.size_ = static_cast<std::size_t>(len);
  return true;
}

// Maps ICU's result to -1, 0 or 1; -2 means no collator or a failed comparison.
int collate(std::string_view a, std::string_view b) {
  UCollator *c = collator();
  if (!c) return -2;
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &err);
  if (U_FAILURE(err)) {
    VEXA_ERR(ERR_GENERAL);
    return -2;
  }
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// The collator is checked before any upper-casing; any failure gives -2, otherwise the result is
// collate's -1, 0 or 1 on the upper-cased texts.
int case_cmp(std::string_view a, std::string_view b) {
  if (!collator()) return -2;
  Upper8 ua, ub;
  if (!upper_utf8(a, ua) || !upper_utf8(b, ub)) return -2;
  return collate(ua.view(), ub.view());
}

}  // namespace vexa::unicode
