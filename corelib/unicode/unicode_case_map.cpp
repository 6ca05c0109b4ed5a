// Upper-casing UTF-8 with ICU's case mapping of the collation locale.
#include <climits>
#include <new>

#include <unicode/ucasemap.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

UCaseMap *g_case_map = nullptr;  // kept until the process ends, like the collator

// Opens the case map for the collation locale on first use and caches it; a failure leaves the
// cache null, so the next call tries again.
UCaseMap *case_map() {
  if (g_case_map) return g_case_map;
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

}  // namespace

// Maps into out's inline buffer first; on overflow ICU still returns the size needed in len, so
// heap_ gets len+1 bytes and the mapping runs again into it.
bool map_upper(std::string_view utf8, Upper8 &out) {
  UCaseMap *m = case_map();
  if (!m) return false;
  const auto n = static_cast<int32_t>(utf8.size());
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = ucasemap_utf8ToUpper(m, out.buf_, sizeof out.buf_, utf8.data(), n, &err);
  out.data_ = out.buf_;
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    try {
      out.heap_.assign(static_cast<std::size_t>(len) + 1, '\0');
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return false;
    }
    // The overflow error must be cleared first, since ICU returns at once when called with a
    // failure code already set.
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

}  // namespace vexa::unicode
