// The built-in implementation of the case mapping and the collation
// (corelib/internal/unicode.h), without ICU: what the update driver links in
// place of ICU's, so that the updater needs no ICU on the system it runs on.
//
// Upper-casing is the root locale's full case mapping, the same as ICU's
// for every text (unicode_tables.inc holds it, written from ICU by
// gen_unicode_tables.cpp). Collation is ICU's root collation for texts of
// ASCII characters other than a-z (what upper-cased ASCII text is made of);
// any other code point orders after all of those, by code point, which is
// a consistent order but not ICU's.
#include <algorithm>
#include <cstdint>
#include <new>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

struct UpperRange {
  uint32_t first, last;
  int32_t delta;
  uint32_t stride;
};
struct UpperSpecial {
  uint32_t cp;
  uint32_t to[3];
};

#include "corelib/builtin/unicode_tables.inc"

// Decodes the code point at p[i] of well-formed UTF-8 and moves i past it.
uint32_t next_cp(const unsigned char *p, std::size_t &i) {
  const uint32_t b = p[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  if (b < 0xE0) {
    const uint32_t c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
    i += 2;
    return c;
  }
  if (b < 0xF0) {
    const uint32_t c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    i += 3;
    return c;
  }
  const uint32_t c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                     (p[i + 3] & 0x3F);
  i += 4;
  return c;
}

void put_cp(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends the upper-case form of c.
void put_upper(std::string &out, uint32_t c) {
  if (c < 0x80) {
    put_cp(out, c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return;
  }
  const auto *sp = std::lower_bound(std::begin(kUpperSpecial), std::end(kUpperSpecial), c,
                                    [](const UpperSpecial &s, uint32_t v) { return s.cp < v; });
  if (sp != std::end(kUpperSpecial) && sp->cp == c) {
    for (uint32_t to : sp->to) {
      if (to) put_cp(out, to);
    }
    return;
  }
  const auto *r = std::upper_bound(std::begin(kUpperRanges), std::end(kUpperRanges), c,
                                   [](uint32_t v, const UpperRange &u) { return v < u.first; });
  if (r != std::begin(kUpperRanges)) {
    --r;
    if (c <= r->last && (c - r->first) % r->stride == 0) {
      put_cp(out, static_cast<uint32_t>(static_cast<int32_t>(c) + r->delta));
      return;
    }
  }
  put_cp(out, c);
}

// The collation key of a code point: 0 for completely ignorable ones.
uint32_t collation_key(uint32_t c) {
  if (c < 0x80 && kAsciiRank[c] != 255) return kAsciiRank[c];
  return 0x100 + c;
}

}  // namespace

bool map_upper(std::string_view utf8, Upper8 &out) {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  try {
    std::string up;
    up.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size();) put_upper(up, next_cp(p, i));
    out.size_ = up.size();
    if (up.size() <= sizeof out.buf_) {
      std::copy(up.begin(), up.end(), out.buf_);
      out.data_ = out.buf_;
    } else {
      out.heap_ = std::move(up);
      out.data_ = out.heap_.data();
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool collation_ready() { return check_locale(); }

int collate_upper(std::string_view a, std::string_view b) {
  Upper8 ua, ub;
  if (!upper_utf8(a, ua) || !upper_utf8(b, ub)) return -2;
  return collate(ua.view(), ub.view());
}

int collate(std::string_view a, std::string_view b) {
  if (!collation_ready()) return -2;
  if (!valid_utf8(a) || !valid_utf8(b)) {
    VEXA_ERR(ERR_GENERAL);
    return -2;
  }
  const auto *pa = reinterpret_cast<const unsigned char *>(a.data());
  const auto *pb = reinterpret_cast<const unsigned char *>(b.data());
  std::size_t i = 0, j = 0;
  for (;;) {
    uint32_t ka = 0, kb = 0;
    while (ka == 0 && i < a.size()) ka = collation_key(next_cp(pa, i));
    while (kb == 0 && j < b.size()) kb = collation_key(next_cp(pb, j));
    if (ka != kb) return ka < kb ? -1 : 1;
    if (ka == 0) return 0;  // both at their ends
  }
}

}  // namespace vexa::unicode
