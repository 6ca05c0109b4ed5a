// Case-insensitive Unicode comparison and sorting against the ASCII-only
// strcasecmp: the price of comparing by Unicode case mapping and collation.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vlibc/list.h>
#include <vlibc/unicode.h>

namespace {

constexpr int kTexts = 1000;

const std::vector<std::string> &texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kTexts; ++i) {
      std::string s = (i % 2 ? "Share_" : "share_") + std::to_string((i * 7919) % 10007);
      v.push_back(s);
    }
    return v;
  }();
  return t;
}

void CaseCmpOurs(benchmark::State &state) {
  const auto &t = texts();
  for (auto _ : state) {
    for (int i = 1; i < kTexts; ++i) {
      benchmark::DoNotOptimize(VLIBCUnicodeUTF8StrCaseCmp(t[i - 1].c_str(), t[i].c_str()));
    }
  }
}

void CaseCmpBaseline(benchmark::State &state) {
  const auto &t = texts();
  for (auto _ : state) {
    for (int i = 1; i < kTexts; ++i) benchmark::DoNotOptimize(strcasecmp(t[i - 1].c_str(), t[i].c_str()));
  }
}

void SortNoCaseOurs(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    for (const auto &s : texts()) VLIBCSzListPush(&l, s.c_str());
    state.ResumeTiming();
    VLIBCSzListSort(l, LIST_SORT_NOCASE);
    benchmark::DoNotOptimize(l);
    state.PauseTiming();
    VLIBCSzListFree(l);
    state.ResumeTiming();
  }
}

void SortNoCaseBaseline(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<const char *> v;
    for (const auto &s : texts()) v.push_back(s.c_str());
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(), [](const char *a, const char *b) { return strcasecmp(a, b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}

}  // namespace

BENCHMARK(CaseCmpOurs)->Name("Unicode/casecmp_1000/ours");
BENCHMARK(CaseCmpBaseline)->Name("Unicode/casecmp_1000/baseline");
BENCHMARK(SortNoCaseOurs)->Name("SzList/sort_nocase_1000/ours");
BENCHMARK(SortNoCaseBaseline)->Name("SzList/sort_nocase_1000/baseline");

BENCHMARK_MAIN();
