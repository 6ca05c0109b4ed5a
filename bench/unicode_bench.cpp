// Case-insensitive Unicode comparison and sorting against the same job done
// with ICU directly, the way VLIBCUnicodeUTF8StrCaseCmp is defined: each text
// converted to UTF-16 (u_strFromUTF8, which refuses ill-formed UTF-8 as the
// operation must), upper-cased with the root locale's full case mapping
// (u_strToUpper), and the two compared with the root locale's collator
// (ucol_strcoll). The floor keeps its collator open and uses stack buffers,
// as a hand-written caller would.
//
// Two sets of texts: share names of plain ASCII letters and digits (the
// usual case), and the same names with accented letters and a sharp s (the
// full case mapping and collation at work).
#include <benchmark/benchmark.h>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vlibc/list.h>
#include <vlibc/unicode.h>

namespace {

constexpr int kTexts = 1000;

std::vector<std::string> make_texts(const char *upper, const char *lower) {
  std::vector<std::string> v;
  for (int i = 0; i < kTexts; ++i) {
    v.push_back(std::string(i % 2 ? upper : lower) + std::to_string((i * 7919) % 10007));
  }
  return v;
}

const std::vector<std::string> &ascii_texts() {
  static const std::vector<std::string> t = make_texts("Share_", "share_");
  return t;
}

const std::vector<std::string> &accented_texts() {
  static const std::vector<std::string> t =
      make_texts("\xC3\x84rger_Stra\xC3\x9F" "e_", "\xC3\xA4rger_stra\xC3\x9F" "e_");
  return t;
}

// ---- the floor: ICU called directly -----------------------------------------

UCollator *root_collator() {
  static UCollator *c = [] {
    UErrorCode err = U_ZERO_ERROR;
    UCollator *col = ucol_open("", &err);
    return U_FAILURE(err) ? nullptr : col;
  }();
  return c;
}

constexpr int32_t kUnits = 256;  // the texts here are far shorter

// UTF-8 to upper-cased UTF-16 in out; its length, or -1 (ill-formed, too long).
int32_t upper16(const char *text, UChar (&out)[kUnits]) {
  UChar utf16[kUnits];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  u_strFromUTF8(utf16, kUnits, &len, text, -1, &err);
  if (U_FAILURE(err)) return -1;
  len = u_strToUpper(out, kUnits, utf16, len, "", &err);
  return U_FAILURE(err) ? -1 : len;
}

// -1, 0 or 1 as a sorts before, equal to or after b ignoring case; -2 on failure.
int icu_case_cmp(const char *a, const char *b) {
  UCollator *c = root_collator();
  if (!c) return -2;
  UChar ua[kUnits], ub[kUnits];
  const int32_t la = upper16(a, ua), lb = upper16(b, ub);
  if (la < 0 || lb < 0) return -2;
  const UCollationResult r = ucol_strcoll(c, ua, la, ub, lb);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// ---- comparison ------------------------------------------------------------------

template <const std::vector<std::string> &(*Texts)()>
void CaseCmpOurs(benchmark::State &state) {
  const auto &t = Texts();
  for (auto _ : state) {
    for (int i = 1; i < kTexts; ++i) {
      benchmark::DoNotOptimize(VLIBCUnicodeUTF8StrCaseCmp(t[i - 1].c_str(), t[i].c_str()));
    }
  }
}

template <const std::vector<std::string> &(*Texts)()>
void CaseCmpBaseline(benchmark::State &state) {
  const auto &t = Texts();
  if (!root_collator()) return state.SkipWithError("no ICU collator");
  for (auto _ : state) {
    for (int i = 1; i < kTexts; ++i) {
      benchmark::DoNotOptimize(icu_case_cmp(t[i - 1].c_str(), t[i].c_str()));
    }
  }
}

// ---- sorting ---------------------------------------------------------------------

void SortNoCaseOurs(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    for (const auto &s : ascii_texts()) VLIBCSzListPush(&l, s.c_str());
    state.ResumeTiming();
    VLIBCSzListSort(l, LIST_SORT_NOCASE);
    benchmark::DoNotOptimize(l);
    state.PauseTiming();
    VLIBCSzListFree(l);
    state.ResumeTiming();
  }
}

void SortNoCaseBaseline(benchmark::State &state) {
  if (!root_collator()) return state.SkipWithError("no ICU collator");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<const char *> v;
    for (const auto &s : ascii_texts()) v.push_back(s.c_str());
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(),
                     [](const char *a, const char *b) { return icu_case_cmp(a, b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}

}  // namespace

BENCHMARK(CaseCmpOurs<ascii_texts>)->Name("Unicode/casecmp_1000/ours");
BENCHMARK(CaseCmpBaseline<ascii_texts>)->Name("Unicode/casecmp_1000/baseline");
BENCHMARK(CaseCmpOurs<accented_texts>)->Name("Unicode/casecmp_1000_accented/ours");
BENCHMARK(CaseCmpBaseline<accented_texts>)->Name("Unicode/casecmp_1000_accented/baseline");
BENCHMARK(SortNoCaseOurs)->Name("SzList/sort_nocase_1000/ours");
BENCHMARK(SortNoCaseBaseline)->Name("SzList/sort_nocase_1000/baseline");

BENCHMARK_MAIN();
