// The process's ICU collator (kept until the process ends) and the
// collation of two texts with it, as they are or upper-cased first.
#include <new>
#include <string>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

UCollator *g_collator = nullptr;

UCollator *collator() {
  if (g_collator) return g_collator;
  if (!check_locale()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UCollator *c = ucol_open(collation_locale(), &err);
  if (U_FAILURE(err) || !c) {
    if (c) ucol_close(c);
    VEXA_ERR(ERR_FILE_OPEN);
    return nullptr;
  }
  g_collator = c;
  return g_collator;
}

// A text in UTF-16, upper-cased for the collation locale; kept in an inline
// buffer when short.
class Upper16 {
 public:
  Upper16() = default;
  Upper16(const Upper16 &) = delete;
  Upper16 &operator=(const Upper16 &) = delete;
  const UChar *data() const { return data_; }
  int32_t size() const { return size_; }

  // From UTF-8; false with ERR_GENERAL (ill-formed UTF-8, which the strict
  // conversion refuses as valid_utf8 does; a text over INT32_MAX / 4 bytes;
  // case mapping failed) or ERR_OUT_OF_MEMORY.
  bool assign(std::string_view utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return failed();
    try {
      // A UTF-8 text never needs more UTF-16 code units than it has bytes.
      const auto n = static_cast<int32_t>(utf8.size());
      UChar inline_src[kInline];
      std::u16string heap_src;
      UChar *src = inline_src;
      if (n > kInline) {
        heap_src.resize(utf8.size());
        src = reinterpret_cast<UChar *>(heap_src.data());
      }
      UErrorCode err = U_ZERO_ERROR;
      int32_t len = 0;
      u_strFromUTF8(src, n > kInline ? n : kInline, &len, utf8.data(), n, &err);
      if (U_FAILURE(err)) return failed();
      const char *locale = collation_locale();
      size_ = u_strToUpper(buf_, kInline, src, len, locale, &err);
      if (err == U_BUFFER_OVERFLOW_ERROR) {
        heap_.resize(static_cast<std::size_t>(size_));
        data_ = reinterpret_cast<const UChar *>(heap_.data());
        err = U_ZERO_ERROR;
        size_ = u_strToUpper(reinterpret_cast<UChar *>(heap_.data()), size_, src, len, locale, &err);
      }
      if (U_FAILURE(err)) return failed();
      return true;
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return false;
    }
  }

 private:
  static constexpr int32_t kInline = 128;
  bool failed() {
    VEXA_ERR(ERR_GENERAL);
    return false;
  }
  UChar buf_[kInline];
  std::u16string heap_;
  const UChar *data_ = buf_;
  int32_t size_ = 0;
};

}  // namespace

bool collation_ready() { return collator() != nullptr; }

int collate_upper(std::string_view a, std::string_view b) {
  UCollator *c = collator();
  if (!c) return -2;
  Upper16 ua, ub;
  if (!ua.assign(a) || !ub.assign(b)) return -2;
  const UCollationResult r = ucol_strcoll(c, ua.data(), ua.size(), ub.data(), ub.size());
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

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

}  // namespace vexa::unicode
