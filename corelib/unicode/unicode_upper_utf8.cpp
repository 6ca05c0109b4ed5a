// Checking and upper-casing UTF-8, and the case-insensitive comparison
// built on it: the part shared by both implementations of the case mapping
// and the collation (corelib/internal/unicode.h).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

constexpr std::size_t kMaxText = INT32_MAX / 4;

bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the leading run of ASCII bytes of p[0..n), eight bytes at a time.
std::size_t ascii_prefix(const uint8_t *p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHighBits) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

bool is_ascii(std::string_view text) {
  return ascii_prefix(reinterpret_cast<const uint8_t *>(text.data()), text.size()) == text.size();
}

}  // namespace

bool valid_utf8(std::string_view text) {
  if (text.size() > kMaxText) return false;
  const auto *p = reinterpret_cast<const uint8_t *>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      i += ascii_prefix(p + i, n - i);
      continue;
    }
    // The second byte's range depends on the first (no overlong forms,
    // no surrogates U+D800..U+DFFF, nothing above U+10FFFF).
    std::size_t len;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (!is_cont(p[i + k])) return false;
    }
    i += len;
  }
  return true;
}

bool upper_utf8(std::string_view utf8, Upper8 &out) {
  // ASCII text maps letter by letter (a-z to A-Z, as in the root locale's
  // case mapping) without the general machinery.
  if (is_ascii(utf8)) {
    char *dst = out.buf_;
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
  if (!check_locale()) return false;
  // Ill-formed bytes are refused, not passed through.
  if (!valid_utf8(utf8)) {
    VEXA_ERR(ERR_GENERAL);
    return false;
  }
  return map_upper(utf8, out);
}

int case_cmp(std::string_view a, std::string_view b) {
  if (!collation_ready()) return -2;
  if (is_ascii(a) && is_ascii(b)) {
    Upper8 ua, ub;
    if (!upper_utf8(a, ua) || !upper_utf8(b, ub)) return -2;
    return collate(ua.view(), ub.view());
  }
  if (!check_locale()) return -2;
  return collate_upper(a, b);
}

}  // namespace vexa::unicode
