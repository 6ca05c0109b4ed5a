// String hash and string list against the standard containers, 1,000 keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <vlibc/hash.h>
#include <vlibc/list.h>

namespace {

// Every benchmark below works on this many keys.
constexpr int kKeys = 1000;

// Keys "setting_key_0" to "setting_key_999"; value i is "value number " followed by i*7919, so i=2
// gives "value number 15838".
struct Texts {
  std::vector<std::string> keys, values;
  Texts() {
    for (int i = 0; i < kKeys; ++i) {
      keys.push_back("setting_key_" + std::to_string(i));
      values.push_back("value number " + std::to_string(i * 7919));
    }
  }
};

// Built on the first call and shared by every benchmark after it.
const Texts &texts() {
  static const Texts t;
  return t;
}

// The caller owns the result and frees it with VLIBCSzHashFree.
PVLIBSZHASH filled_hash() {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  for (int i = 0; i < kKeys; ++i) VLIBCSzHashSetValue(&h, texts().keys[i].c_str(), texts().values[i].c_str());
  return h;
}

// The keys differ, so each call inserts a new entry, as the hash's set does.
std::unordered_map<std::string, std::string> filled_map() {
  std::unordered_map<std::string, std::string> m;
  for (int i = 0; i < kKeys; ++i) m.insert_or_assign(texts().keys[i], texts().values[i]);
  return m;
}

// --- hash vs unordered_map ---

void HashSetOurs(benchmark::State &state) {
  // Each iteration builds and frees a whole hash, so freeing is timed, as the map's destructor is
  // in the baseline.
  for (auto _ : state) {
    PVLIBSZHASH h = filled_hash();
    benchmark::DoNotOptimize(h);
    VLIBCSzHashFree(h);
  }
}

void HashSetBaseline(benchmark::State &state) {
  for (auto _ : state) {
    auto m = filled_map();
    benchmark::DoNotOptimize(m);
  }
}

// The hash is filled once outside the loop, so only the 1,000 lookups per iteration are timed.
void HashGetOurs(benchmark::State &state) {
  PVLIBSZHASH h = filled_hash();
  for (auto _ : state) {
    for (const auto &k : texts().keys) benchmark::DoNotOptimize(VLIBCSzHashGetValue(h, k.c_str()));
  }
  VLIBCSzHashFree(h);
}

void HashGetBaseline(benchmark::State &state) {
  const auto m = filled_map();
  for (const auto _ : state) {
    // The C callers hold plain C strings, so the baseline looks up from those too.
    for (const auto &k : texts().keys) {
      // find on a C string builds a std::string key first, and that cost is timed; every key is
      // present, so it->second is valid.
      auto it = m.find(k.c_str());
      benchmark::DoNotOptimize(it->second.c_str());
    }
  }
}

void HashEnumOurs(benchmark::State &state) {
  PVLIBSZHASH h = filled_hash();
  for (auto _ : state) {
    // A fresh list each iteration, so the enumeration fills an empty list every time.
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    benchmark::DoNotOptimize(VLIBCSzHashEnumKey(h, &l));
    VLIBCSzListFree(l);
  }
  VLIBCSzHashFree(h);
}

void HashEnumBaseline(benchmark::State &state) {
  const auto m = filled_map();
  for (auto _ : state) {
    std::vector<std::string> keys;
    for (const auto &kv : m) keys.push_back(kv.first);
    benchmark::DoNotOptimize(keys.data());
  }
}

// --- list vs vector ---

void ListPushOurs(benchmark::State &state) {
  for (auto _ : state) {
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    for (const auto &k : texts().keys) VLIBCSzListPush(&l, k.c_str());
    benchmark::DoNotOptimize(l);
    VLIBCSzListFree(l);
  }
}

void ListPushBaseline(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<std::string> v;
    // Built from the C string, as the push copies from a C string.
    for (const auto &k : texts().keys) v.emplace_back(k.c_str());
    benchmark::DoNotOptimize(v.data());
  }
}

void ListGetOurs(benchmark::State &state) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  for (const auto &k : texts().keys) VLIBCSzListPush(&l, k.c_str());
  for (auto _ : state) {
    // Indexes 0 to kKeys-1 all lie inside the list.
    for (int i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(VLIBCSzListGet(l, i));
  }
  VLIBCSzListFree(l);
}

void ListGetBaseline(benchmark::State &state) {
  const std::vector<std::string> v(texts().keys);
  for (auto _ : state) {
    // VLIBCSzListGet answers NULL for an index outside the list: the floor
    // checks the index too.
    for (int i = 0; i < kKeys; ++i) {
      benchmark::DoNotOptimize(i >= 0 && static_cast<std::size_t>(i) < v.size()
                                   ? v[static_cast<std::size_t>(i)].c_str()
                                   : nullptr);
    }
  }
}

void ListSortedFindOurs(benchmark::State &state) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  // The sort call runs on the empty list, before any key is pushed.
  VLIBCSzListSort(l, LIST_SORT_BYTES);
  for (const auto &k : texts().keys) VLIBCSzListPush(&l, k.c_str());
  for (auto _ : state) {
    for (const auto &k : texts().keys) benchmark::DoNotOptimize(VLIBCSzListFind(l, k.c_str()));
  }
  VLIBCSzListFree(l);
}

void ListSortedFindBaseline(benchmark::State &state) {
  std::vector<std::string> v(texts().keys);
  // std::string sorts bytewise, so "setting_key_10" comes before "setting_key_2".
  std::sort(v.begin(), v.end());
  for (auto _ : state) {
    for (const auto &k : texts().keys) {
      // Compares the strings against the C string directly, with no temporary key.
      benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), k.c_str()));
    }
  }
}

}  // namespace

// Each ours/baseline pair shares a name prefix so that the two figures line up in the output.
BENCHMARK(HashSetOurs)->Name("SzHash/set_1000/ours");
BENCHMARK(HashSetBaseline)->Name("SzHash/set_1000/baseline");
BENCHMARK(HashGetOurs)->Name("SzHash/get_1000/ours");
BENCHMARK(HashGetBaseline)->Name("SzHash/get_1000/baseline");
BENCHMARK(HashEnumOurs)->Name("SzHash/enum_1000/ours");
BENCHMARK(HashEnumBaseline)->Name("SzHash/enum_1000/baseline");
BENCHMARK(ListPushOurs)->Name("SzList/push_1000/ours");
BENCHMARK(ListPushBaseline)->Name("SzList/push_1000/baseline");
BENCHMARK(ListGetOurs)->Name("SzList/get_1000/ours");
BENCHMARK(ListGetBaseline)->Name("SzList/get_1000/baseline");
BENCHMARK(ListSortedFindOurs)->Name("SzList/sorted_find_1000/ours");
BENCHMARK(ListSortedFindBaseline)->Name("SzList/sorted_find_1000/baseline");

BENCHMARK_MAIN();
