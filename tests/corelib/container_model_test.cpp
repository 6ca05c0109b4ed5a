// Long random sequences of operations checked against the standard
// containers: whatever the growth and probing did, the contents must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <vlibc/hash.h>
#include <vlibc/list.h>

namespace {

// Keys of up to 4 letters from a to f give 1555 distinct texts, so sets and removes keep hitting
// existing keys. Length 0 is possible, so empty keys and values occur.
std::string random_text(std::mt19937 &rng, int max_len) {
  std::uniform_int_distribution<int> len(0, max_len), ch('a', 'f');
  std::string s(static_cast<std::size_t>(len(rng)), ' ');
  for (auto &c : s) c = static_cast<char>(ch(rng));
  return s;
}

// Checks the table against the model: the entry count, the pool bookkeeping, at least one free
// slot, every value by lookup, and that enumeration yields as many distinct keys as the model has.
void expect_same(const VLIBSZHASH *h, const std::map<std::string, std::string> &model) {
  ASSERT_EQ(h->nEntry, static_cast<int>(model.size()));
  // The string pool starts right after the slot array, so its used bytes are pNextFree minus that
  // start.
  const char *pool = reinterpret_cast<const char *>(h->slots + h->nSlot);
  EXPECT_EQ(h->cbPoolFree, h->cbPool - (h->pNextFree - pool));
  EXPECT_GT(h->nSlot - h->nEntry, 0);
  for (const auto &[k, v] : model) {
    const char *got = VLIBCSzHashGetValue(h, k.c_str());
    ASSERT_NE(got, nullptr) << k;
    EXPECT_EQ(got, v) << k;
  }
  PVLIBSZLIST keys = VLIBCSzListAlloc(0);
  // Enumeration is expected to return 0 for an empty table and the entry count otherwise.
  EXPECT_EQ(VLIBCSzHashEnumKey(h, &keys), h->nEntry == 0 ? 0 : static_cast<int>(model.size()));
  std::map<std::string, std::string> seen;
  // Collecting into a map collapses duplicates, so a key enumerated twice would make the sizes
  // differ.
  for (int i = 0; i < keys->nItem; ++i) seen.emplace(VLIBCSzListGet(keys, i), "");
  EXPECT_EQ(seen.size(), model.size());
  VLIBCSzListFree(keys);
}

TEST(ContainerModel, HashAgreesWithMap) {
  std::mt19937 rng(12345);
  PVLIBSZHASH h = VLIBCSzHashAllocator(7, 16);
  std::map<std::string, std::string> model;
  std::uniform_int_distribution<int> op(0, 9);
  for (int step = 0; step < 10000; ++step) {
    const std::string key = random_text(rng, 4);
    // Ops 0 and 1 remove (20%), op 2 clears only on every 500th step, and the rest set (70%), so
    // the table keeps growing overall.
    switch (op(rng)) {
      case 0:
      case 1: {
        const char *removed = VLIBCSzHashRemoveKey(h, key.c_str());
        auto it = model.find(key);
        ASSERT_EQ(removed != nullptr, it != model.end()) << step;
        if (it != model.end()) {
          EXPECT_EQ(removed, it->second);
          model.erase(it);
        }
        break;
      }
      case 2:
        if (step % 500 == 0) {
          VLIBCSzHashClear(h);
          model.clear();
        }
        break;
      default: {
        const std::string value = random_text(rng, 12);
        // The handle goes by address and h is read again afterwards, since a set may replace the
        // table. The returned slot must hold the key.
        const int slot = VLIBCSzHashSetValue(&h, key.c_str(), value.c_str());
        ASSERT_GE(slot, 0);
        ASSERT_STREQ(h->slots[slot].szKey, key.c_str());
        model[key] = value;
      }
    }
    // Step 0 is checked too, and the loop is followed by a final check.
    if (step % 1000 == 0) expect_same(h, model);
  }
  expect_same(h, model);
  VLIBCSzHashFree(h);
}

// Holes are modelled explicitly: they read as empty texts, but compacting
// drops them and nothing else (an empty text pushed as a text stays).
TEST(ContainerModel, ListAgreesWithVector) {
  struct Item {
    std::string text;
    bool hole = false;
  };
  std::mt19937 rng(54321);
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  std::vector<Item> model;
  std::uniform_int_distribution<int> op(0, 9);
  auto check = [&](int step) {
    ASSERT_EQ(l->nItem, static_cast<int>(model.size())) << step;
    for (int i = 0; i < l->nItem; ++i) {
      ASSERT_EQ(VLIBCSzListGet(l, i), model[static_cast<std::size_t>(i)].text) << step;
    }
  };
  for (int step = 0; step < 10000; ++step) {
    const int n = static_cast<int>(model.size());
    switch (op(rng)) {
      case 0:
      case 1:
        if (n > 0) {
          const int i = std::uniform_int_distribution<int>(0, n - 1)(rng);
          ASSERT_STREQ(VLIBCSzListRemove(l, i), model[static_cast<std::size_t>(i)].text.c_str());
          model.erase(model.begin() + i);
        }
        break;
      case 2:
        // Compacts on every 7th step and clears on other 5th steps, in both cases only when op 2
        // is drawn.
        if (step % 7 == 0) {
          VLIBCSzListCompact(l);
          std::erase_if(model, [](const Item &it) { return it.hole; });
        } else if (step % 5 == 0) {
          VLIBCSzListClear(l);
          model.clear();
        }
        break;
      default: {
        const std::string text = random_text(rng, 8);
        // The index may run up to two past the end, and the list pads with holes up to it, as the
        // model does. With n = 3 and i = 5, the model gets holes at 3 and 4 and the text at 5,
        // giving size 6.
        const int i = std::uniform_int_distribution<int>(0, n + 2)(rng);
        ASSERT_EQ(VLIBCSzListInsert(&l, i, text.c_str()), i);
        if (i > n) model.resize(static_cast<std::size_t>(i), Item{"", true});
        model.insert(model.begin() + i, Item{text});
      }
    }
    if (step % 250 == 0) check(step);
  }
  check(-1);
  // Packs the list into one image with its block size and unpacks a copy. The swap puts the copy
  // under test and frees the original. check(-2) shows the copy keeps the holes, and check(-3)
  // shows that compacting it drops them.
  void *image = VLIBCListDBPack(l, l->cbBlock);
  PVLIBSZLIST copy = VLIBCListDBUnpack(image, l->cbBlock);
  ASSERT_NE(copy, nullptr);
  std::free(image);
  std::swap(copy, l);
  VLIBCSzListFree(copy);
  check(-2);
  VLIBCSzListCompact(l);
  std::erase_if(model, [](const Item &it) { return it.hole; });
  check(-3);
  VLIBCSzListFree(l);
}

}  // namespace
