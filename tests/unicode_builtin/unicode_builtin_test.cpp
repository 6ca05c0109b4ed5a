// The built-in case mapping and collation (linked here as in the updater)
// against ICU's, on every code point and on many generated texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <vlibc/error.h>
#include <vlibc/unicode.h>

#include "corelib/internal/unicode.h"

namespace {

std::string utf8(uint32_t c) {
  char buf[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string icu_upper(const std::string &text) {
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap *m = ucasemap_open("", 0, &err);
  std::string out(text.size() * 3 + 16, '\0');
  const int32_t n = ucasemap_utf8ToUpper(m, out.data(), static_cast<int32_t>(out.size()),
                                         text.data(), static_cast<int32_t>(text.size()), &err);
  ucasemap_close(m);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string builtin_upper(const std::string &text) {
  vexa::unicode::Upper8 up;
  EXPECT_TRUE(vexa::unicode::upper_utf8(text, up));
  return std::string(up.view());
}

int icu_collate(const std::string &a, const std::string &b) {
  static UCollator *coll = [] {
    UErrorCode err = U_ZERO_ERROR;
    return ucol_open("", &err);
  }();
  UErrorCode err = U_ZERO_ERROR;
  const UCollationResult r =
      ucol_strcollUTF8(coll, a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &err);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool icu_valid(const std::string &text) {
  const auto *p = reinterpret_cast<const uint8_t *>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// Every code point, between letters and in runs of 200 (past the inline
// buffer), upper-cases as with ICU.
TEST(UnicodeBuiltin, UpperCasesEveryCodePointAsIcu) {
  std::string run;
  uint32_t run_start = 0x80;
  for (uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    run += utf8(c);
    if ((c & 0xFF) == 0xC7 || c == 0x10FFFF) {
      const std::string text = "a" + run + "z";
      ASSERT_EQ(builtin_upper(text), icu_upper(text)) << "code points from U+" << std::hex
                                                      << run_start;
      run.clear();
      run_start = c + 1;
    }
  }
}

TEST(UnicodeBuiltin, UpperCasesTexts) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"stra\xc3\x9f" "e", "STRASSE"},                         // ß grows to SS
      {"\xc5\x89", "\xca\xbcN"},                               // ŉ -> ʼN
      {"\xce\x90", "\xce\x99\xcc\x88\xcc\x81"},                // ΐ -> three code points
      {"\xef\xac\x83", "FFI"},                                 // ﬃ ligature
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},              // été -> ÉTÉ
      {"\xc3\xbf", "\xc5\xb8"},                                // ÿ -> Ÿ
      {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},                // Deseret
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"}, // no case
      {"\xc4\xb1i", "II"},                                     // dotless i, root locale
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[64];
    EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.in, buf, sizeof buf),
              static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(icu_upper(c.in), c.out);
  }
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCUnicodeUTF8StrUpper("\xc3\xa9\xff", nullptr, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);
}

// Well-formed UTF-8 as ICU sees it: every text of one or two bytes, and
// every text of three or four bytes made of the bytes at the edges of the
// ranges that matter.
TEST(UnicodeBuiltin, ValidUtf8AsIcu) {
  for (int a = 0; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string s(1, static_cast<char>(a));
      if (b >= 0) s.push_back(static_cast<char>(b));
      ASSERT_EQ(vexa::unicode::valid_utf8(s), icu_valid(s)) << a << " " << b;
    }
  }
  const uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                           0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                           0xF4, 0xF5, 0xFF};
  for (uint8_t a : edges) {
    for (uint8_t b : edges) {
      for (uint8_t c : edges) {
        for (int d = -1; d < static_cast<int>(sizeof edges); ++d) {
          std::string s{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
          if (d >= 0) s.push_back(static_cast<char>(edges[d]));
          ASSERT_EQ(vexa::unicode::valid_utf8(s), icu_valid(s)) << s;
        }
      }
    }
  }
}

// Upper-cased ASCII texts collate as with ICU's root collator, with the
// characters that collation ignores; so do case-insensitive comparisons of
// ASCII texts.
TEST(UnicodeBuiltin, CollatesAsciiAsIcu) {
  std::vector<char> alphabet;
  for (int c = 1; c < 128; ++c) {
    if (c < 'a' || c > 'z') alphabet.push_back(static_cast<char>(c));
  }
  for (char a : alphabet) {
    for (char b : alphabet) {
      const std::string x(1, a), y(1, b);
      ASSERT_EQ(vexa::unicode::collate(x, y), icu_collate(x, y)) << int(a) << " " << int(b);
      ASSERT_EQ(vexa::unicode::collate(x + "A", y), icu_collate(x + "A", y));
    }
  }
  std::mt19937 rng(23);
  // Few characters, so that texts often share a start or differ only in
  // what collation ignores.
  const std::string pool = "AaBb Z-_.09\x01\x7f\t";
  auto text = [&] {
    std::string s(rng() % 7, ' ');
    for (char &ch : s) ch = pool[rng() % pool.size()];
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string a = text(), b = text();
    const std::string ua = icu_upper(a), ub = icu_upper(b);
    ASSERT_EQ(vexa::unicode::collate(ua, ub), icu_collate(ua, ub)) << ua << "|" << ub;
    ASSERT_EQ(VLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str()), icu_collate(ua, ub))
        << a << "|" << b;
  }
}

// Other texts: after all ASCII ones, in code point order, ignoring what
// collation ignores; a consistent order, though not ICU's.
TEST(UnicodeBuiltin, CollatesOtherTextsInCodePointOrder) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"\xc3\x89", "Z", 1},                  // É after Z
      {"\xc3\x89", "\xc3\x8a", -1},          // É before Ê
      {"A\xc3\x89", "A\x01\xc3\x89", 0},     // the control character is ignored
      {"\xf0\x90\x90\x80", "\xef\xbf\xbd", 1},
      {"\xc3\x89", "\xc3", -2},              // cut sequence
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    EXPECT_EQ(vexa::unicode::collate(c.a, c.b), c.want);
    if (c.want != -2) {
      EXPECT_EQ(vexa::unicode::collate(c.b, c.a), -c.want);
    }
  }
}

}  // namespace
