/*
 * Tests the string hash table, an open-addressing array of key/value slots whose strings live in a
 * pool placed right after the slots. The tests read the struct fields directly to check several
 * behaviours: the hash, linear probing with wraparound, and tombstones left by removal. They also
 * check growth of the slot count and of the pool, and that key enumeration extends a list exactly
 * as pushing the keys one by one does. VLIBCSzHashSetValue may reallocate the table, so it takes
 * the table by address and callers must reread it afterwards. A pointer returned by
 * VLIBCSzHashGetValue can also change after a later set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>

namespace {

struct HashDeleter {
  // Lets a std::unique_ptr free a table through VLIBCSzHashFree.
  void operator()(PVLIBSZHASH h) const { VLIBCSzHashFree(h); }
};

// The pool begins just past the last slot, so its start is slots + nSlot; tests compare pNextFree
// against it.
const char *pool(const VLIBSZHASH *h) { return reinterpret_cast<const char *>(h->slots + h->nSlot); }

// Returns the keys in the order EnumKey pushes them, which is slot order, and checks that the
// returned count equals nEntry.
std::vector<std::string> keys_in_slot_order(const VLIBSZHASH *h) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  EXPECT_EQ(VLIBCSzHashEnumKey(h, &l), h->nEntry);
  std::vector<std::string> out;
  for (int i = 0; i < l->nItem; ++i) out.emplace_back(VLIBCSzListGet(l, i));
  VLIBCSzListFree(l);
  return out;
}

TEST(SzHash, AllocShape) {
  struct Case {
    int request, pool;
  } cases[] = {{100, 512}, {0, 512}, {-1, 512}, {512, 512}, {4096, 4096}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    PVLIBSZHASH h = VLIBCSzHashAlloc(c.request);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nSlot, 31);
    EXPECT_EQ(h->cbPool, c.pool);
    EXPECT_EQ(h->cbPoolFree, c.pool);
    EXPECT_EQ(h->nEntry, 0);
    EXPECT_EQ(h->pNextFree, pool(h));
    for (int i = 0; i < h->nSlot; ++i) {
      EXPECT_EQ(h->slots[i].szKey, nullptr);
      EXPECT_EQ(h->slots[i].szValue, nullptr);
    }
    VLIBCSzHashFree(h);
  }
  VLIBCSzHashFree(nullptr);
}

TEST(SzHash, AllocatorExactShapeAndBadShape) {
  // The allocator takes the slot count and pool size as given, without the minimum; zero slots is
  // refused with ERR_BAD_PARAMETER.
  PVLIBSZHASH h = VLIBCSzHashAllocator(7, 10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->nSlot, 7);
  EXPECT_EQ(h->cbPool, 10);
  VLIBCSzHashFree(h);
  EXPECT_EQ(VLIBCSzHashAllocator(0, 10), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// Slot = sum of the key's little-endian 32-bit words (last one zero-padded),
// wrapping at 32 bits, modulo the slot count.
TEST(SzHash, HomeSlotOfKeys) {
  struct Case {
    const char *key;
    int slot31;
  } cases[] = {
      {"", 0}, {"a", 4}, {"abcd", 13}, {"abcde", 21}, {"hostname", 1},
      {"\xff\xff\xff\xff\xff", 6},  // 0xFFFFFFFF + 0xFF wraps to 0xFE
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    PVLIBSZHASH h = VLIBCSzHashAlloc(0);
    EXPECT_EQ(VLIBCSzHashSetValue(&h, c.key, "v"), c.slot31);
    EXPECT_STREQ(VLIBCSzHashGetValue(h, c.key), "v");
    VLIBCSzHashFree(h);
  }
}

TEST(SzHash, CollisionsProbeForwardAndWrap) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  // "\x1e" (30) and "=" (61) both hash to slot 30; "\x1f" (31) hashes to 0.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "\x1e", "first"), 30);
  // Slot 30 is taken, so the probe runs past the last slot and wraps to 0.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "=", "wraps"), 0);
  // Its home slot 0 now holds "=", so it moves forward to 1.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "\x1f", "pushed"), 1);
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "="), "wraps");
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "\x1f"), "pushed");
  EXPECT_EQ(VLIBCSzHashGetValue(h, "\\"), nullptr);  // 92 -> 30, probes to the empty slot 2
  // Enumeration walks slots 0, 1 and 30, not the order of insertion.
  EXPECT_EQ((keys_in_slot_order(h)), (std::vector<std::string>{"=", "\x1f", "\x1e"}));
  VLIBCSzHashFree(h);
}

TEST(SzHash, RemovedSlotIsSkippedThenReused) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  ASSERT_EQ(VLIBCSzHashSetValue(&h, "\x1e", "a"), 30);
  ASSERT_EQ(VLIBCSzHashSetValue(&h, "=", "b"), 0);
  // Removal clears the key but leaves the value pointer as a tombstone, and returns that value,
  // which still points into the pool.
  const char *removed = VLIBCSzHashRemoveKey(h, "\x1e");
  EXPECT_STREQ(removed, "a");  // still readable
  EXPECT_EQ(h->nEntry, 1);
  EXPECT_EQ(h->slots[30].szKey, nullptr);
  EXPECT_NE(h->slots[30].szValue, nullptr);
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "="), "b");  // probe passes the tombstone
  EXPECT_EQ(VLIBCSzHashRemoveKey(h, "\x1e"), nullptr);
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "=", "c"), 0);  // present key keeps its slot
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "\\", "d"), 30);  // first free slot on the path
  // Its old home slot 30 is now taken by the backslash key and slot 0 by "=", so it lands on 1.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "\x1e", "e"), 1);
  EXPECT_EQ(h->nEntry, 3);
  VLIBCSzHashFree(h);
}

TEST(SzHash, ShorterValueReusesStorageLongerOneTakesNewBytes) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  VLIBCSzHashSetValue(&h, "key", "value");
  const char *first = VLIBCSzHashGetValue(h, "key");
  const int free_before = h->cbPoolFree;
  // Each string takes its length plus a terminator from the pool: 4 bytes for "key" and 6 for
  // "value".
  EXPECT_EQ(free_before, 512 - 4 - 6);
  // "val" fits in the old value's bytes, so it is written in place and no pool bytes are taken.
  VLIBCSzHashSetValue(&h, "key", "val");
  EXPECT_EQ(VLIBCSzHashGetValue(h, "key"), first);
  EXPECT_STREQ(first, "val");
  EXPECT_EQ(h->cbPoolFree, free_before);
  VLIBCSzHashSetValue(&h, "key", "a longer value");
  EXPECT_NE(VLIBCSzHashGetValue(h, "key"), first);
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "key"), "a longer value");
  // The longer value takes 15 new bytes, 14 characters plus the terminator, while the old 6 stay
  // counted as used.
  EXPECT_EQ(h->cbPoolFree, free_before - 15);
  EXPECT_EQ(h->nEntry, 1);
  VLIBCSzHashFree(h);
}

TEST(SzHash, TwentyFifthKeyGrowsTableTo119Slots) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  auto key = [](int i) { return "key_" + std::to_string(i); };
  // These 24 entries still fit in 31 slots; the next set triggers growth.
  for (int i = 0; i < 24; ++i) VLIBCSzHashSetValue(&h, key(i).c_str(), std::to_string(i).c_str());
  ASSERT_EQ(h->nSlot, 31);
  const PVLIBSZHASH before = h;
  VLIBCSzHashSetValue(&h, key(24).c_str(), "24");
  // Growth moves the table to a new block and replaces the caller's pointer through &h, while the
  // pool size stays 512.
  EXPECT_NE(h, before);
  EXPECT_EQ(h->nSlot, 119);
  EXPECT_EQ(h->cbPool, 512);
  EXPECT_EQ(h->nEntry, 25);
  for (int i = 0; i < 25; ++i) EXPECT_STREQ(VLIBCSzHashGetValue(h, key(i).c_str()), std::to_string(i).c_str());
  for (int i = 25; i < 200; ++i) VLIBCSzHashSetValue(&h, key(i).c_str(), std::to_string(i).c_str());
  EXPECT_EQ(h->nSlot, 471);
  EXPECT_EQ(h->nEntry, 200);
  for (int i = 0; i < 200; ++i) EXPECT_STREQ(VLIBCSzHashGetValue(h, key(i).c_str()), std::to_string(i).c_str());
  VLIBCSzHashFree(h);
}

TEST(SzHash, PoolGrowthAndCompactRebuild) {
  // A 16-byte pool makes the pool growth path easy to reach.
  PVLIBSZHASH h = VLIBCSzHashAllocator(31, 16);
  VLIBCSzHashSetValue(&h, "k", "v");  // 4 bytes, fits
  VLIBCSzHashSetValue(&h, "x", "y");
  VLIBCSzHashRemoveKey(h, "x");       // dead bytes and a tombstone
  ASSERT_EQ(h->cbPool, 16);
  // 21 bytes do not fit: pool = 16 + 21 + (31 - 1 entries) * (16 / 1)
  VLIBCSzHashSetValue(&h, "k", "twenty bytes of text");
  EXPECT_EQ(h->nSlot, 31);
  EXPECT_EQ(h->cbPool, 16 + 21 + 30 * 16);
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "k"), "twenty bytes of text");
  // Rebuilt compactly ("k", "v") then the new value; the tombstone is gone.
  EXPECT_EQ(h->pNextFree - pool(h), 4 + 21);
  EXPECT_EQ(h->cbPoolFree, h->cbPool - 25);
  // No slot may hold a value without a key, which means no tombstone survived the rebuild.
  for (int i = 0; i < h->nSlot; ++i) EXPECT_FALSE(!h->slots[i].szKey && h->slots[i].szValue) << i;
  VLIBCSzHashFree(h);
}

TEST(SzHash, EmptyHashGrowsByNeededBytes) {
  PVLIBSZHASH h = VLIBCSzHashAllocator(31, 0);
  // "ab" is the word 0x6261 = 25185, and 25185 mod 31 = 13.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "ab", "cd"), ('a' | 'b' << 8) % 31);
  // With an empty pool, the growth is the 6 bytes this pair needs plus 6 for each of the 31 slots.
  EXPECT_EQ(h->cbPool, 0 + 6 + 31 * 6);
  VLIBCSzHashFree(h);
}

TEST(SzHash, KeyAndValueTakenFromTheSameHash) {
  PVLIBSZHASH h = VLIBCSzHashAllocator(31, 8);
  VLIBCSzHashSetValue(&h, "a", "one");
  // Both texts point into the block that the growth frees.
  EXPECT_GE(VLIBCSzHashSetValue(&h, VLIBCSzHashGetValue(h, "a"), VLIBCSzHashGetValue(h, "a")), 0);
  // This holds only if both texts were copied before the old block was released.
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "one"), "one");
  VLIBCSzHashFree(h);
}

TEST(SzHash, MissingArgumentsRecordNothing) {
  // Null tables, keys or values and absent keys give null or -1 without touching the error state.
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  PVLIBSZHASH null_hash = nullptr;
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCSzHashGetValue(nullptr, "k"), nullptr);
  EXPECT_EQ(VLIBCSzHashGetValue(h, nullptr), nullptr);
  EXPECT_EQ(VLIBCSzHashGetValue(h, "absent"), nullptr);
  EXPECT_EQ(VLIBCSzHashSetValue(nullptr, "k", "v"), -1);
  EXPECT_EQ(VLIBCSzHashSetValue(&null_hash, "k", "v"), -1);
  EXPECT_EQ(VLIBCSzHashSetValue(&h, nullptr, "v"), -1);
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "k", nullptr), -1);
  EXPECT_EQ(VLIBCSzHashRemoveKey(nullptr, "k"), nullptr);
  EXPECT_EQ(VLIBCSzHashRemoveKey(h, "absent"), nullptr);
  EXPECT_EQ(VLIBCSzHashEnumKey(nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCSzHashClear(nullptr), nullptr);
  EXPECT_EQ(VLIBCErrGet(), 0);
  VLIBCSzHashFree(h);
}

TEST(SzHash, EnumKeyInSlotOrder) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  EXPECT_EQ(VLIBCSzHashEnumKey(h, &l), 0);
  EXPECT_EQ(l->nItem, 0);
  PVLIBSZLIST none = nullptr;
  EXPECT_EQ(VLIBCSzHashEnumKey(h, &none), 0);  // untouched: no push is tried
  for (const char *k : {"hostname", "abcde", "a", "abcd"}) VLIBCSzHashSetValue(&h, k, "x");
  // A null list pointer only counts the entries.
  EXPECT_EQ(VLIBCSzHashEnumKey(h, nullptr), 4);
  EXPECT_EQ(VLIBCSzHashEnumKey(h, &none), -1);  // push onto no list fails
  // Slots 1, 4, 13, 21.
  EXPECT_EQ(keys_in_slot_order(h), (std::vector<std::string>{"hostname", "a", "abcd", "abcde"}));
  VLIBCSzListFree(l);
  VLIBCSzHashFree(h);
}

// The packed image of a list's whole block, as bytes.
std::string list_image(const VLIBSZLIST *l) {
  void *image = VLIBCListDBPack(l, l->cbBlock);
  EXPECT_NE(image, nullptr);
  std::string out(static_cast<const char *>(image), static_cast<std::size_t>(l->cbBlock));
  std::free(image);
  return out;
}

// The same image with the free gap between the item array and the lowest
// string zeroed: what the allocator left there is no part of the list.
std::string list_image_used(const VLIBSZLIST *l) {
  std::string out = list_image(l);
  // The gap starts where the item array ends, 24 + 4 * nItem bytes in; for 3 items that is offset
  // 36.
  const std::size_t gap = 24 + 4 * static_cast<std::size_t>(l->nItem);
  // Zeroing is skipped when there is no gap or when it would run past the image.
  if (l->cbFree > 0 && gap + static_cast<std::size_t>(l->cbFree) <= out.size()) {
    out.replace(gap, static_cast<std::size_t>(l->cbFree), static_cast<std::size_t>(l->cbFree), '\0');
  }
  return out;
}

// Enumerating onto a list leaves it as pushing the keys one by one in slot
// order does: the block doubled as often, the same bytes.
TEST(SzHash, EnumKeyListAsPushedOneByOne) {
  struct Case {
    const char *name;
    int keys;
    bool empty_key;  // "" hashes to slot 0: the first key pushed
    PVLIBSZLIST (*list)();
  } cases[] = {
      {"new list, many keys", 1000, false, [] { return VLIBCSzListAlloc(0); }},
      {"new list, empty key first", 40, true, [] { return VLIBCSzListAlloc(0); }},
      {"list with room", 5, false, [] { return VLIBCSzListAlloc(4096); }},
      {"list with dead bytes", 60, true, [] {
         // Removing a middle item and inserting past the end leaves dead bytes and a hole before
         // the keys are appended.
         PVLIBSZLIST l = VLIBCSzListAlloc(0);
         for (const char *t : {"one", "two", "three"}) VLIBCSzListPush(&l, t);
         VLIBCSzListRemove(l, 1);
         VLIBCSzListInsert(&l, 4, "after a hole");
         return l;
       }},
      {"list of holes only", 30, true, [] {
         // Inserting at index 3 of an empty list and then popping it leaves only empty positions.
         PVLIBSZLIST l = VLIBCSzListAlloc(0);
         VLIBCSzListInsert(&l, 3, "gone");
         VLIBCSzListPop(l);
         return l;
       }},
      {"sorted list", 50, false, [] {
         // The list is marked sorted before the push, yet enumeration must still append the keys
         // as Push does.
         PVLIBSZLIST l = VLIBCSzListAlloc(0);
         VLIBCSzListSort(l, LIST_SORT_BYTES);
         VLIBCSzListPush(&l, "m");
         return l;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PVLIBSZHASH h = VLIBCSzHashAlloc(0);
    if (c.empty_key) VLIBCSzHashSetValue(&h, "", "empty");
    for (int i = 0; i < c.keys; ++i) {
      VLIBCSzHashSetValue(&h, ("key_" + std::to_string(i * 37)).c_str(), "v");
    }
    PVLIBSZLIST l = c.list();
    // The reference is an unpacked copy of the starting list, so both begin from identical bytes.
    PVLIBSZLIST one_by_one = VLIBCListDBUnpack(list_image(l).data(), l->cbBlock);
    ASSERT_NE(one_by_one, nullptr);
    // Pushes the keys in slot order, the order EnumKey walks.
    for (int i = 0; i < h->nSlot; ++i) {
      if (h->slots[i].szKey) {
        ASSERT_GE(VLIBCSzListPush(&one_by_one, h->slots[i].szKey), 0);
      }
    }
    EXPECT_EQ(VLIBCSzHashEnumKey(h, &l), h->nEntry);
    EXPECT_EQ(l->nItem, one_by_one->nItem);
    EXPECT_EQ(l->cbBlock, one_by_one->cbBlock);
    // The free gap is zeroed in both images because its bytes are not part of either list.
    EXPECT_EQ(list_image_used(l), list_image_used(one_by_one));
    VLIBCSzListFree(one_by_one);
    VLIBCSzListFree(l);
    VLIBCSzHashFree(h);
  }
}

TEST(SzHash, ClearEmptiesAndReusesThePool) {
  PVLIBSZHASH h = VLIBCSzHashAlloc(0);
  VLIBCSzHashSetValue(&h, "a", "1");
  VLIBCSzHashSetValue(&h, "b", "2");
  // Clear returns the same table, drops all entries and rewinds pNextFree to the pool start
  // without shrinking cbPool.
  EXPECT_EQ(VLIBCSzHashClear(h), h);
  EXPECT_EQ(h->nEntry, 0);
  EXPECT_EQ(h->cbPoolFree, h->cbPool);
  EXPECT_EQ(h->pNextFree, pool(h));
  EXPECT_EQ(VLIBCSzHashGetValue(h, "a"), nullptr);
  EXPECT_EQ(VLIBCSzHashEnumKey(h, nullptr), 0);
  // 'b' is 98, and 98 mod 31 = 5.
  EXPECT_EQ(VLIBCSzHashSetValue(&h, "b", "3"), 'b' % 31);
  EXPECT_STREQ(VLIBCSzHashGetValue(h, "b"), "3");
  VLIBCSzHashFree(h);
}

}  // namespace

namespace {

// Asking for so many slots that their bytes alone reach the int limit fails with
// ERR_OUT_OF_MEMORY.
TEST(SzHash, ImpossibleShapeIsOutOfMemory) {
  VLIBCErrSet(0);
  // Slots alone fill the int range, whatever a slot's size on this architecture.
  EXPECT_EQ(VLIBCSzHashAllocator(static_cast<int>(0x7FFFFFFF / sizeof(VLIBSZHASH_SLOT)), 64), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_OUT_OF_MEMORY);
}

}  // namespace
