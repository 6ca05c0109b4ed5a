/*
 * Tests the library's Unicode case functions: upper-casing UTF-8 and UTF-16 text into a caller
 * buffer, and a case-insensitive UTF-8 comparison that orders by letter rather than by byte.
 * Upper-casing returns the length of the result whether or not it fitted. Null arguments are
 * refused with ERR_BAD_PARAMETER and ill-formed UTF-8 with ERR_GENERAL; upper-casing then returns
 * -1, comparison -2.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/unicode.h>

namespace {

TEST(UnicodeUpper, Utf8Texts) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"", ""},
      {"abc xyz 123", "ABC XYZ 123"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},                  // été -> ÉTÉ
      {"stra\xc3\x9f" "e", "STRASSE"},                             // ß grows to SS
      {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",         // привет
       "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // 日本 has no case
      {"i", "I"},                                                  // root locale, not Turkish
      {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},                    // Deseret, outside the BMP
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[64];
    // Filling with 'Z' keeps stale contents or a missing terminator from passing the check.
    std::memset(buf, 'Z', sizeof buf);
    const int len = static_cast<int>(std::strlen(c.out));
    EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.in, buf, sizeof buf), len);
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.in, nullptr, 0), len);  // length only
    if (len > 0) {
      // One byte too small: empty text, still the length, nothing recorded.
      VLIBCErrSet(0);
      std::memset(buf, 'Z', sizeof buf);
      // A size equal to the length leaves no room for the zero, for example 7 bytes for "STRASSE",
      // so only an empty string is written.
      EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.in, buf, len), len);
      EXPECT_EQ(buf[0], '\0');
      EXPECT_EQ(VLIBCErrGet(), 0);
    }
  }
}

TEST(UnicodeUpper, Failures) {
  struct Case {
    const char *text;
    char *buf;
    int size, err;
  } cases[] = {
      {nullptr, nullptr, 0, ERR_BAD_PARAMETER},
      {"a", nullptr, 4, ERR_BAD_PARAMETER},
      {"a", nullptr, -1, ERR_BAD_PARAMETER},
      {"\xff", nullptr, 0, ERR_GENERAL},
      {"ab\xc3", nullptr, 0, ERR_GENERAL},          // cut multibyte sequence
      {"\xed\xa0\x80", nullptr, 0, ERR_GENERAL},    // encoded surrogate
      {"\xc0\xaf", nullptr, 0, ERR_GENERAL},        // overlong form
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    VLIBCErrSet(0);
    // Each case gives a buffer the function must not use: a null text, a null buffer with a
    // non-zero or negative size, or ill-formed bytes measured with size 0.
    EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(c.text, c.buf, c.size), -1);
    EXPECT_EQ(VLIBCErrGet(), c.err);
  }
}

TEST(UnicodeUpper, Utf16BufferIsEnlargedWhenTooSmall) {
  const uint16_t text[] = {u'a', 0x00DF, u'b', 0};  // aßb -> ASSB
  auto *buf = static_cast<uint16_t *>(std::malloc(2 * sizeof(uint16_t)));
  // The size counts uint16_t units: "ASSB" and its zero need 5 but the malloc'ed buffer holds 2,
  // yet the call succeeds and the result is read through buf afterwards.
  ASSERT_EQ(VLIBCUnicodeUTF16StrUpper(text, &buf, 2), 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf)), u"ASSB");
  // In place, in a buffer large enough.
  EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(buf, &buf, 5), 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf)), u"ASSB");
  VLIBCErrSet(0);
  // A size of 0 is refused, unlike the UTF-8 form where it asks for the length; buf is released
  // with std::free at the end, whatever pointer the calls left in it.
  EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(text, &buf, 0), -1);
  EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(nullptr, &buf, 4), -1);
  EXPECT_EQ(VLIBCUnicodeUTF16StrUpper(text, nullptr, 4), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  std::free(buf);
}

TEST(UnicodeCaseCmp, IgnoresCaseAndOrders) {
  struct Case {
    const char *a, *b;
    int result;
  } cases[] = {
      {"abc", "ABC", 0},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", 0},
      {"stra\xc3\x9f" "e", "STRASSE", 0},
      {"", "", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"", "a", -1},
      {"e", "\xc3\xa9", -1},  // accent after the base letter, not byte order
      {"\xc3\xa9", "f", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    // Each pair is also checked reversed, so the sign must flip; é sorts between e and f although
    // its first byte 0xC3 is above the 0x66 of 'f'.
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.result);
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(c.b, c.a), -c.result);
  }
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp("a", "\xff"), -2);
  EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);
  EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"), -2);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

}  // namespace

namespace {

TEST(UnicodeUpper, LongTexts) {
  std::string in, out;
  // Both texts come to 1200 bytes, since ß and SS are two bytes each, as are é and É; the
  // 1201-byte buffer holds the result and its zero.
  for (int i = 0; i < 300; ++i) {
    in += "\xc3\x9f\xc3\xa9";  // ßé -> SSÉ
    out += "SS\xc3\x89";
  }
  std::string buf(out.size() + 1, 'Z');
  EXPECT_EQ(VLIBCUnicodeUTF8StrUpper(in.c_str(), buf.data(), static_cast<int>(buf.size())),
            static_cast<int>(out.size()));
  EXPECT_STREQ(buf.c_str(), out.c_str());
  EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(in.c_str(), out.c_str()), 0);
}

// Texts longer than any inline buffer, and ones whose upper-cased form
// outgrows the text (every sharp s becomes two letters), compare as short
// ones do; ill-formed bytes are refused wherever they stand.
TEST(UnicodeCaseCmp, LongTextsAndRefusedBytes) {
  auto times = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each sharp s is two bytes, so sharp and ss are both 300 bytes although one has 150 characters
  // and the other 300.
  const std::string sharp = times("\xc3\x9f", 150);   // ß x 150
  const std::string ss = times("SS", 150);
  const std::string e_acute = times("\xc3\xa9", 300);  // é x 300
  const std::string e_acute_upper = times("\xc3\x89", 300);
  struct Case {
    std::string a, b;
    int result;
  } cases[] = {
      {sharp, ss, 0},
      {sharp + "a", ss + "B", -1},
      {e_acute, e_acute_upper, 0},
      {e_acute + "z", e_acute_upper + "Y", 1},
      {times("a", 500) + "\xc3\xa9", times("A", 500) + "\xc3\x89", 0},
      {"\xc3\xa4", "\xc3\x84", 0},          // ä, Ä: neither is ASCII
      {"a\xc3\xa4", "A\xc3\x84" "b", -1},
  };
  // Comparison runs past prefixes of several hundred bytes, and pairs such as "a" against "B" or
  // "z" against "Y" decide after an equal prefix, ignoring case.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.a.substr(0, 20) + " " + c.b.substr(0, 20));
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(c.a.c_str(), c.b.c_str()), c.result);
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(c.b.c_str(), c.a.c_str()), -c.result);
  }
  // Each ill-formed text, whether its bad bytes stand alone, at the end or after 600 valid bytes,
  // is tried on both sides and must give -2 with ERR_GENERAL.
  for (const std::string &bad : std::vector<std::string>{e_acute + "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80",
                                "\xc3\xa9\xff", e_acute + "\x80" + e_acute}) {
    SCOPED_TRACE(bad.substr(0, 8));
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp(bad.c_str(), "\xc3\xa9"), -2);
    EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCUnicodeUTF8StrCaseCmp("a", bad.c_str()), -2);
    EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);
  }
}

}  // namespace
