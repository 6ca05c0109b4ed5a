// Writes unicode_tables.inc, the tables of the built-in Unicode
// implementation, from the ICU this is built with: the root locale's full
// upper-casing of every code point, and the root collation order of the
// ASCII characters. Build target vlibc_gen_unicode_tables (not built by
// default); run it with the output file as its argument after an ICU update,
// then run the tests (tests/unicode_builtin compares both tables with ICU).
//
// Checks the assumptions the built-in implementation makes and fails when
// one does not hold: upper-casing maps each code point on its own, to at most
// three code points; ASCII characters collate one by one (no contraction or
// expansion), each either completely ignorable or with a primary weight of
// its own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace {

[[noreturn]] void fail(const char *what, unsigned cp) {
  std::fprintf(stderr, "gen_unicode_tables: %s (U+%04X)\n", what, cp);
  std::exit(1);
}

std::u16string utf16(UChar32 c) {
  std::u16string s;
  if (c > 0xFFFF) {
    s.push_back(static_cast<char16_t>(U16_LEAD(c)));
    s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  } else {
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}

std::vector<UChar32> upper(UChar32 c) {
  const std::u16string s = utf16(c);
  UChar out[16];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(out, 16, reinterpret_cast<const UChar *>(s.data()),
                                 static_cast<int32_t>(s.size()), "", &err);
  if (U_FAILURE(err)) fail("u_strToUpper failed", static_cast<unsigned>(c));
  std::vector<UChar32> cps;
  for (int32_t i = 0; i < n;) {
    UChar32 u;
    U16_NEXT(out, i, n, u);
    cps.push_back(u);
  }
  return cps;
}

struct Range {
  UChar32 first, last;
  int32_t delta;
  int stride;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_unicode_tables OUTPUT\n");
    return 2;
  }
  std::vector<std::pair<UChar32, int32_t>> simple;
  std::vector<std::pair<UChar32, std::vector<UChar32>>> special;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    const std::vector<UChar32> u = upper(c);
    if (u.size() == 1 && u[0] == c) continue;
    if (u.size() == 1) {
      simple.emplace_back(c, u[0] - c);
    } else {
      if (u.size() > 3) fail("upper-cases to more than three code points", c);
      special.emplace_back(c, u);
    }
  }
  // Context: a code point maps the same between letters as alone.
  for (const auto &[c, d] : simple) {
    std::u16string s = u"a" + utf16(c) + u"\u0301b";
    UChar out[32];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(out, 32, reinterpret_cast<const UChar *>(s.data()),
                                   static_cast<int32_t>(s.size()), "", &err);
    const std::u16string want = u"A" + utf16(c + d) + u"\u0301B";
    if (U_FAILURE(err) || std::u16string(reinterpret_cast<char16_t *>(out), n) != want)
      fail("upper-casing depends on the context", c);
  }
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < simple.size();) {
    Range r{simple[i].first, simple[i].first, simple[i].second, 1};
    std::size_t j = i + 1;
    if (j < simple.size() && simple[j].second == r.delta &&
        (simple[j].first - r.first == 1 || simple[j].first - r.first == 2)) {
      r.stride = simple[j].first - r.first;
      while (j < simple.size() && simple[j].second == r.delta &&
             simple[j].first - simple[j - 1].first == r.stride) {
        r.last = simple[j].first;
        ++j;
      }
    }
    ranges.push_back(r);
    i = j;
  }

  UErrorCode err = U_ZERO_ERROR;
  UCollator *coll = ucol_open("", &err);
  if (U_FAILURE(err)) fail("ucol_open failed", 0);
  std::vector<char16_t> order;  // the non-ignorable ASCII characters
  int rank[128] = {};
  for (char16_t c = 1; c < 128; ++c) {
    if (ucol_strcoll(coll, reinterpret_cast<const UChar *>(&c), 1, nullptr, 0) == UCOL_EQUAL)
      continue;  // completely ignorable: rank 0
    if (c >= u'a' && c <= u'z') continue;  // never collated: upper-cased first
    order.push_back(c);
  }
  std::sort(order.begin(), order.end(), [coll](char16_t a, char16_t b) {
    return ucol_strcoll(coll, reinterpret_cast<const UChar *>(&a), 1,
                        reinterpret_cast<const UChar *>(&b), 1) == UCOL_LESS;
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = static_cast<int>(i) + 1;
    if (i > 0 && ucol_strcoll(coll, reinterpret_cast<const UChar *>(&order[i - 1]), 1,
                              reinterpret_cast<const UChar *>(&order[i]), 1) != UCOL_LESS)
      fail("two ASCII characters share a primary weight", order[i]);
  }
  // One by one: a character with a primary weight decides before anything
  // after it ("X!" < "XA" as '!' < 'A', whatever follows).
  for (char16_t a : order) {
    for (char16_t b : order) {
      const char16_t s1[] = {a, u'Z'}, s2[] = {b, u'!'};
      const UCollationResult r =
          ucol_strcoll(coll, reinterpret_cast<const UChar *>(s1), 2,
                       reinterpret_cast<const UChar *>(s2), 2);
      const UCollationResult want = a == b ? UCOL_GREATER : rank[a] < rank[b] ? UCOL_LESS
                                                                              : UCOL_GREATER;
      if (r != want) fail("ASCII characters do not collate one by one", a);
    }
  }
  ucol_close(coll);

  FILE *f = std::fopen(argv[1], "w");
  if (!f) fail("cannot write the output", 0);
  std::fprintf(f, "// Generated by gen_unicode_tables.cpp from ICU %s: do not edit.\n",
               U_ICU_VERSION);
  std::fprintf(f, "// Upper-casing (root locale) of the code points from U+0080 that map to\n"
                  "// one other code point: {first, last, delta, stride}.\n");
  std::fprintf(f, "constexpr UpperRange kUpperRanges[] = {\n");
  for (const Range &r : ranges)
    std::fprintf(f, "    {0x%04X, 0x%04X, %d, %d},\n", static_cast<unsigned>(r.first),
                 static_cast<unsigned>(r.last), r.delta, r.stride);
  std::fprintf(f, "};\n\n// Code points that upper-case to two or three code points.\n");
  std::fprintf(f, "constexpr UpperSpecial kUpperSpecial[] = {\n");
  for (const auto &[c, u] : special) {
    std::fprintf(f, "    {0x%04X, {", static_cast<unsigned>(c));
    for (std::size_t i = 0; i < 3; ++i)
      std::fprintf(f, "%s0x%04X", i ? ", " : "", i < u.size() ? static_cast<unsigned>(u[i]) : 0u);
    std::fprintf(f, "}},\n");
  }
  std::fprintf(f, "};\n\n// Root collation rank of each ASCII character: 0 for the completely\n"
                  "// ignorable ones, 255 for a-z (not ranked: collated texts are upper-cased).\n");
  std::fprintf(f, "constexpr unsigned char kAsciiRank[128] = {");
  for (int c = 0; c < 128; ++c)
    std::fprintf(f, "%s%d", c == 0 ? "\n    " : c % 16 ? ", " : ",\n    ",
                 c >= 'a' && c <= 'z' ? 255 : rank[c]);
  std::fprintf(f, "\n};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
