/*
 * Exercises the vlibc string list, a single memory block holding a header, then an item pointer
 * array, then the item texts packed from pLow up to the block end, with pEmpty on the last byte as
 * the NUL every hole points at. Tests build lists with make, read them back with items, and after
 * calls that change the layout they check the free-byte accounting with expect_consistent. Calls
 * that may grow the block take the list by address and write the new block back to the caller.
 * Pack writes pointers as offsets from the block start, and Unpack checks an image before it
 * rebuilds a list from it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/list.h>
#include <vlibc/unicode.h>

namespace {

using Items = std::vector<std::string>;

// Size of the header fields before the item pointer array, which starts kHeader bytes into the
// block.
constexpr int kHeader = static_cast<int>(offsetof(VLIBSZLIST, pszItem));

// Each item is copied through VLIBCSzListGet, so a hole reads as an empty string because it points
// at the NUL on pEmpty.
Items items(const VLIBSZLIST *l) {
  Items out;
  for (int i = 0; i < l->nItem; ++i) out.emplace_back(VLIBCSzListGet(l, i));
  return out;
}

// A request of 0 gives a 512-byte block, as AllocShape shows. The sort mode is set before pushing
// so each push lands in its sorted place. A failing push is recorded, but the list is still
// returned.
PVLIBSZLIST make(const Items &texts, int sort = 0) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  VLIBCSzListSort(l, sort);
  for (const auto &t : texts) EXPECT_GE(VLIBCSzListPush(&l, t.c_str()), 0);
  return l;
}

// Bytes used by strings and item array plus free bytes add up to the block.
void expect_consistent(const VLIBSZLIST *l) {
  const char *base = reinterpret_cast<const char *>(l);
  // The last byte of the block is pEmpty, the one NUL shared by all holes.
  EXPECT_EQ(l->pEmpty, base + l->cbBlock - 1);
  EXPECT_EQ(*l->pEmpty, '\0');
  // The gap between the end of the item array and pLow must equal cbFree. For a fresh 512-byte
  // block, pLow is base + 512 and nItem is 0, so cbFree is 512 - kHeader, as AllocShape expects.
  EXPECT_EQ(l->cbFree, (l->pLow - base) - kHeader - l->nItem * static_cast<int>(sizeof(char *)));
}

TEST(SzList, AllocShape) {
  // Requests below 512, including 0 and a negative one, get a 512-byte block; 512 and 2000 are
  // kept as asked.
  for (int request : {100, 0, -5, 512, 2000}) {
    SCOPED_TRACE(request);
    PVLIBSZLIST l = VLIBCSzListAlloc(request);
    ASSERT_NE(l, nullptr);
    const int size = request < 512 ? 512 : request;
    EXPECT_EQ(l->cbBlock, size);
    EXPECT_EQ(l->nItem, 0);
    EXPECT_EQ(l->nSortType, 0);
    EXPECT_EQ(l->cbFree, size - kHeader);
    // With no texts stored, pLow lies one past the block end.
    EXPECT_EQ(l->pLow, reinterpret_cast<char *>(l) + size);
    expect_consistent(l);
    VLIBCSzListFree(l);
  }
  // A null list is accepted by Free.
  VLIBCSzListFree(nullptr);
}

TEST(SzList, PushUntilFullDoublesTheBlock) {
  PVLIBSZLIST l = VLIBCSzListAlloc(100);
  Items pushed;
  const PVLIBSZLIST first = l;
  // With a 100-byte request the block starts at 512, and each push must return the index of the
  // new last item until the size changes.
  while (l->cbBlock == 512) {
    pushed.push_back("item number " + std::to_string(pushed.size()));
    ASSERT_EQ(VLIBCSzListPush(&l, pushed.back().c_str()), static_cast<int>(pushed.size()) - 1);
  }
  // Growth moves the block, and Push writes the new address back through &l.
  EXPECT_NE(l, first);
  // Growth doubles the block, from 512 to 1024.
  EXPECT_EQ(l->cbBlock, 1024);
  EXPECT_EQ(items(l), pushed);
  expect_consistent(l);
  // Expanding stores item 0 highest.
  EXPECT_GT(l->pszItem[0], l->pszItem[1]);
  // Item 0's terminator is the block's last byte, so the first non-empty text shares its NUL with
  // pEmpty.
  EXPECT_EQ(l->pszItem[0] + std::strlen(l->pszItem[0]), l->pEmpty);
  VLIBCSzListFree(l);
}

TEST(SzList, InsertBeyondEndMakesHoles) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  // Inserting at 5 into an empty list fills indexes 0 to 4 with holes and returns the requested
  // index.
  EXPECT_EQ(VLIBCSzListInsert(&l, 5, "five"), 5);
  EXPECT_EQ(items(l), (Items{"", "", "", "", "", "five"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l->pszItem[i], l->pEmpty);
  // Holes read as empty text, but Find never matches them.
  EXPECT_EQ(VLIBCSzListFind(l, ""), -1);
  EXPECT_EQ(VLIBCSzListFind(l, "five"), 5);
  expect_consistent(l);
  // Insert and Unshift move every later item up by one, holes included, so the list grows from 6
  // to 8 items.
  EXPECT_EQ(VLIBCSzListInsert(&l, 1, "one"), 1);
  EXPECT_EQ(VLIBCSzListUnshift(&l, "zero"), 0);
  EXPECT_EQ(items(l), (Items{"zero", "", "one", "", "", "", "", "five"}));
  // Compact drops the holes and keeps the order of the remaining items.
  VLIBCSzListCompact(l);
  EXPECT_EQ(items(l), (Items{"zero", "one", "five"}));
  expect_consistent(l);
  VLIBCSzListFree(l);
}

// An empty text is an item of its own, never a hole, even when it is the
// first text stored at the end of the block.
TEST(SzList, EmptyTextIsNotAHole) {
  PVLIBSZLIST l = make({"", "a"});
  EXPECT_NE(l->pszItem[0], l->pEmpty);
  EXPECT_EQ(VLIBCSzListFind(l, ""), 0);
  VLIBCSzListCompact(l);
  EXPECT_EQ(items(l), (Items{"", "a"}));
  // Expand may return a moved block; the empty text must still be item 0 after its bytes are laid
  // out again.
  l = VLIBCSzListExpand(l);
  EXPECT_EQ(VLIBCSzListFind(l, ""), 0);
  VLIBCSzListSort(l, LIST_SORT_BYTES);
  EXPECT_EQ(items(l), (Items{"", "a"}));
  expect_consistent(l);
  VLIBCSzListFree(l);
}

TEST(SzList, SortedInsertKeepsOrder) {
  struct Case {
    int mode;
    Items push, expected;
  } cases[] = {
      {LIST_SORT_BYTES, {"b", "a"}, {"a", "b"}},
      {LIST_SORT_BYTES, {"b", "B", "a", "b"}, {"B", "a", "b", "b"}},
      {LIST_SORT_NOCASE, {"b", "B", "a", "C"}, {"a", "B", "b", "C"}},
      {LIST_SORT_NOCASE, {"\xc3\xa9t\xc3\xa9", "Etoile", "zebra"}, {"\xc3\xa9t\xc3\xa9", "Etoile", "zebra"}},
      {LIST_SORT_BYTES | LIST_SORT_NOCASE, {"b", "B"}, {"B", "b"}},
  };
  // Byte order puts "B" before "a" and keeps duplicates. Ignoring case, the pushes b, B, a, C give
  // a, B, b, C, because a new item equal to an old one goes in front of it.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    PVLIBSZLIST l = make(c.push, c.mode);
    EXPECT_EQ(items(l), c.expected);
    VLIBCSzListFree(l);
  }
}

TEST(SzList, EqualItemGoesBeforeTheOldOne) {
  PVLIBSZLIST l = make({"a", "c"}, LIST_SORT_NOCASE);
  // Ignoring case, "C" equals "c", so it is inserted at index 1 in front of "c", and Push returns
  // that index.
  EXPECT_EQ(VLIBCSzListPush(&l, "C"), 1);
  EXPECT_EQ(items(l), (Items{"a", "C", "c"}));
  VLIBCSzListFree(l);
}

TEST(SzList, SortModes) {
  const Items texts = {"b", "\xc3\xa9", "A", "a", "E", "C"};
  PVLIBSZLIST l = make(texts);
  VLIBCSzListInsert(&l, 8, "z");  // holes go away when sorting
  VLIBCSzListSort(l, LIST_SORT_NOCASE);
  EXPECT_EQ(l->nSortType, LIST_SORT_NOCASE);
  // Seven items remain, because the sort dropped the two holes made by inserting at 8 after six
  // texts.
  EXPECT_EQ(items(l), (Items{"A", "a", "b", "C", "E", "\xc3\xa9", "z"}));
  // A list sorted in another order is sorted again.
  VLIBCSzListSort(l, LIST_SORT_BYTES);
  // Byte order puts every capital before the lower-case letters and the multibyte text after "z".
  EXPECT_EQ(items(l), (Items{"A", "C", "E", "a", "b", "z", "\xc3\xa9"}));
  // Mode 0 only clears the sort mode; the items keep the order they had.
  VLIBCSzListSort(l, 0);
  EXPECT_EQ(l->nSortType, 0);
  EXPECT_EQ(items(l), (Items{"A", "C", "E", "a", "b", "z", "\xc3\xa9"}));
  // A null list is accepted.
  VLIBCSzListSort(nullptr, LIST_SORT_BYTES);
  VLIBCSzListFree(l);
}

TEST(SzList, InvalidUtf8SortsLastInNoCaseOrder) {
  // make with mode 0 keeps push order, so only the sort can move both invalid texts behind "A" and
  // "b".
  PVLIBSZLIST l = make({"\xff", "b", "\xc3", "A"});
  VLIBCSzListSort(l, LIST_SORT_NOCASE);
  EXPECT_EQ(items(l), (Items{"A", "b", "\xc3", "\xff"}));
  VLIBCSzListFree(l);
}

TEST(SzList, FindAndCaseFind) {
  struct Case {
    int mode;
    const char *text;
    int find, case_find;
  } cases[] = {
      {0, "b", 1, 1},       {0, "B", -1, 1},      {0, "x", -1, -1},
      {0, "\xff", -1, -1},  // invalid UTF-8 equals nothing ignoring case
      {LIST_SORT_BYTES, "b", 1, -1},  {LIST_SORT_BYTES, "B", -1, -1},
      {LIST_SORT_NOCASE, "B", -1, 1}, {LIST_SORT_NOCASE, "\xc3\x89T\xc3\x89", -1, 2},
  };
  // Each case uses a fresh list of "a", "b" and a multibyte text. Find matches exact bytes and
  // CaseFind ignores case. Find on a list sorted ignoring case, and CaseFind on a byte-sorted
  // list, return -1 and record ERR_BAD_PARAMETER; mode 0 allows both.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
    PVLIBSZLIST l = make({"a", "b", "\xc3\xa9t\xc3\xa9"}, c.mode);
    // Clearing the error first makes any recorded error belong to this call alone.
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCSzListFind(l, c.text), c.find);
    EXPECT_EQ(VLIBCErrGet(), c.mode == LIST_SORT_NOCASE ? ERR_BAD_PARAMETER : 0);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCSzListCaseFind(l, c.text), c.case_find);
    if (c.mode == LIST_SORT_BYTES) {
      EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    }
    VLIBCSzListFree(l);
  }
}

TEST(SzList, RemovePopShift) {
  PVLIBSZLIST l = make({"a", "b", "c", "d"});
  const int free_before = l->cbFree;
  // Remove hands back the text pointer and frees only the pointer slot, so cbFree grows by one
  // pointer and the text bytes stay in the block.
  const char *b = VLIBCSzListRemove(l, 1);
  EXPECT_STREQ(b, "b");
  EXPECT_EQ(l->cbFree, free_before + static_cast<int>(sizeof(char *)));
  EXPECT_STREQ(VLIBCSzListPop(l), "d");
  EXPECT_STREQ(VLIBCSzListShift(l), "a");
  EXPECT_EQ(items(l), (Items{"c"}));
  EXPECT_STREQ(b, "b");  // removed text stays readable
  VLIBCErrSet(0);
  // With one item left, index 1 is out of range.
  EXPECT_EQ(VLIBCSzListRemove(l, 1), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  // Popping the last item leaves an empty list, on which Pop and Shift return null.
  VLIBCSzListPop(l);
  EXPECT_EQ(VLIBCSzListPop(l), nullptr);
  EXPECT_EQ(VLIBCSzListShift(l), nullptr);
  VLIBCSzListFree(l);
}

TEST(SzList, BadArgumentsRecordBadParameter) {
  PVLIBSZLIST l = make({"a"});
  PVLIBSZLIST none = nullptr;
  // Every call below runs while the array is built, in the order listed, before the loop checks
  // the flags.
  struct Case {
    const char *what;
    bool failed;
  } cases[] = {
      {"get -1", VLIBCSzListGet(l, -1) == nullptr},
      {"get count", VLIBCSzListGet(l, 1) == nullptr},
      {"get null", VLIBCSzListGet(nullptr, 0) == nullptr},
      {"insert negative", VLIBCSzListInsert(&l, -1, "x") == -1},
      {"insert null text", VLIBCSzListInsert(&l, 0, nullptr) == -1},
      {"push null list", VLIBCSzListPush(&none, "x") == -1},
      {"push null address", VLIBCSzListPush(nullptr, "x") == -1},
      {"find null", VLIBCSzListFind(nullptr, "x") == -1},
      {"or null", VLIBCSzListOr(&l, nullptr, 0) == nullptr},
      {"expand null", VLIBCSzListExpand(nullptr) == nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.failed);
  }
  // The error is checked on one separate call, and the list must be unchanged by all the refused
  // calls.
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCSzListGet(l, 1), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(items(l), (Items{"a"}));
  VLIBCSzListFree(l);
}

TEST(SzList, ClearKeepsSortMode) {
  PVLIBSZLIST l = make({"b", "a"}, LIST_SORT_BYTES);
  // Clear empties the list in place and returns the same pointer.
  EXPECT_EQ(VLIBCSzListClear(l), l);
  EXPECT_EQ(l->nItem, 0);
  EXPECT_EQ(l->nSortType, LIST_SORT_BYTES);
  expect_consistent(l);
  // The kept byte order puts the later "y" before "z".
  VLIBCSzListPush(&l, "z");
  VLIBCSzListPush(&l, "y");
  EXPECT_EQ(items(l), (Items{"y", "z"}));
  EXPECT_EQ(VLIBCSzListClear(nullptr), nullptr);
  VLIBCSzListFree(l);
}

TEST(SzList, TextFromTheSameListSurvivesExpansion) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  const std::string big(200, 'x');
  VLIBCSzListPush(&l, big.c_str());
  // Each push copies item 0, a text inside the list itself. At 201 bytes per text plus a pointer,
  // the third text no longer fits in 512 bytes and the fifth not in 1024. So the block grows while
  // the source still points into it.
  for (int i = 0; i < 4; ++i) ASSERT_GE(VLIBCSzListPush(&l, VLIBCSzListGet(l, 0)), 0);
  EXPECT_EQ(items(l), Items(5, big));
  VLIBCSzListFree(l);
}

TEST(SzList, Union) {
  struct Case {
    const char *what;
    Items a;
    int sort_a;
    Items b;
    int sort_b;
    Items expected;
  } cases[] = {
      {"unsorted", {"x", "y"}, 0, {"y", "z"}, 0, {"x", "y", "z"}},
      {"repeat in second added once", {"x"}, 0, {"y", "y", "x"}, 0, {"x", "y"}},
      {"case matters unsorted", {"x"}, 0, {"X"}, 0, {"x", "X"}},
      {"first sorted", {"b", "d"}, LIST_SORT_BYTES, {"c", "a", "b"}, 0, {"a", "b", "c", "d"}},
      {"second nocase", {"b"}, 0, {"B", "a"}, LIST_SORT_NOCASE, {"b", "a"}},
      {"both nocase", {"b"}, LIST_SORT_NOCASE, {"A", "B"}, LIST_SORT_NOCASE, {"A", "b"}},
  };
  // Or adds each text of the second list that is not in the first, once, and keeps the first
  // list's sort mode. In unsorted lists "X" joins "x", while with the second list sorted ignoring
  // case "B" counts as present beside "b". A sorted first list takes new texts in their sorted
  // places.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Mode 0 changes a and returns it; LIST_OR_NEW returns a new list and leaves a as it was.
    for (int mode : {0, LIST_OR_NEW}) {
      SCOPED_TRACE(mode);
      PVLIBSZLIST a = make(c.a, c.sort_a);
      PVLIBSZLIST b = make(c.b, c.sort_b);
      const Items before = items(a);
      PVLIBSZLIST r = VLIBCSzListOr(&a, b, mode);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(items(r), c.expected);
      EXPECT_EQ(r->nSortType, c.sort_a);
      if (mode == LIST_OR_NEW) {
        EXPECT_NE(r, a);
        EXPECT_EQ(items(a), before);
        VLIBCSzListFree(r);
      } else {
        EXPECT_EQ(r, a);
      }
      expect_consistent(a);
      VLIBCSzListFree(a);
      VLIBCSzListFree(b);
    }
  }
}

TEST(SzList, UnionInPlaceRemovesHolesAndFollowsAMove) {
  PVLIBSZLIST a = VLIBCSzListAlloc(0);
  // Inserting at 2 leaves two holes before "x"; the result shows them gone.
  VLIBCSzListInsert(&a, 2, "x");
  Items many;
  for (int i = 0; i < 60; ++i) many.push_back("text " + std::to_string(i));
  // Sixty texts of 6 or 7 characters, each with a NUL and a pointer, need far more than 512 bytes.
  // So a grows and moves inside Or, which writes the new address back through &a.
  PVLIBSZLIST b = make(many);
  PVLIBSZLIST r = VLIBCSzListOr(&a, b, 0);
  EXPECT_EQ(r, a);
  Items expected = {"x"};
  expected.insert(expected.end(), many.begin(), many.end());
  EXPECT_EQ(items(a), expected);
  // A list united with itself gains nothing.
  EXPECT_EQ(VLIBCSzListOr(&a, a, 0), a);
  EXPECT_EQ(items(a), expected);
  VLIBCSzListFree(a);
  VLIBCSzListFree(b);
}

TEST(SzList, UnionOfDifferentSortModesIsRefused) {
  PVLIBSZLIST a = make({"a"}, LIST_SORT_BYTES);
  PVLIBSZLIST b = make({"b"}, LIST_SORT_NOCASE);
  VLIBCErrSet(0);
  // A byte-sorted list and one sorted ignoring case are not merged, and a stays unchanged.
  EXPECT_EQ(VLIBCSzListOr(&a, b, 0), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(items(a), (Items{"a"}));
  VLIBCSzListFree(a);
  VLIBCSzListFree(b);
}

TEST(SzList, PackUnpackRoundTrip) {
  PVLIBSZLIST l = make({"alpha", "", "gamma"}, 0);
  // After "five" goes in at 5 and "alpha" is removed, the items are "", "gamma", hole, hole,
  // "five". The bytes of "alpha" stay as dead bytes in the text area.
  VLIBCSzListInsert(&l, 5, "five");
  VLIBCSzListRemove(l, 0);  // dead bytes are part of the image
  // Pack takes the block size and returns memory the caller releases with std::free.
  void *image = VLIBCListDBPack(l, l->cbBlock);
  ASSERT_NE(image, nullptr);
  // Pointers are stored as offsets from the start of the block.
  const auto *packed = static_cast<const VLIBSZLIST *>(image);
  std::intptr_t off;
  // memcpy reads the stored offset out of the pointer field as an integer.
  std::memcpy(&off, &packed->pEmpty, sizeof off);
  EXPECT_EQ(off, l->cbBlock - 1);
  std::memcpy(&off, &packed->pszItem[0], sizeof off);
  EXPECT_EQ(off, l->pszItem[0] - reinterpret_cast<char *>(l));
  // The header bytes before its last two pointer-sized fields are copied unchanged.
  EXPECT_EQ(std::memcmp(image, l, kHeader - 2 * sizeof(char *)), 0);
  const char *strings = l->pLow;
  // The text area, from pLow to the block end, is copied byte for byte, dead bytes included.
  EXPECT_EQ(std::memcmp(static_cast<char *>(image) + (strings - reinterpret_cast<char *>(l)), strings,
                        reinterpret_cast<char *>(l) + l->cbBlock - strings),
            0);

  // Unpack turns the offsets back into pointers into a new block, and the result must still be
  // able to grow.
  PVLIBSZLIST u = VLIBCListDBUnpack(image, l->cbBlock);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(items(u), items(l));
  EXPECT_EQ(u->cbFree, l->cbFree);
  EXPECT_EQ(u->pszItem[2], u->pEmpty);  // a hole stays a hole
  expect_consistent(u);
  EXPECT_GE(VLIBCSzListPush(&u, "more"), 0);
  std::free(image);
  VLIBCSzListFree(u);
  VLIBCSzListFree(l);
}

// The packed image of the whole block, as bytes.
std::string image_of(const VLIBSZLIST *l) {
  void *image = VLIBCListDBPack(l, l->cbBlock);
  EXPECT_NE(image, nullptr);
  // Because the image holds offsets instead of addresses, blocks at different addresses can
  // compare equal.
  std::string out(static_cast<const char *>(image), static_cast<std::size_t>(l->cbBlock));
  std::free(image);
  return out;
}

// Expanding stores the texts again from the new block's end in item order
// (item 0 highest), one right below the other, holes kept, whatever the old
// layout was.
TEST(SzList, ExpandStoresTextsAgainInItemOrder) {
  struct Case {
    const char *name;
    PVLIBSZLIST (*build)();
  } cases[] = {
      {"pushed in order", [] { return make({"alpha", "beta", "", "gamma"}); }},
      {"empty first text", [] { return make({"", "b", "cc"}); }},
      {"many texts", [] {
         Items t;
         for (int i = 0; i < 30; ++i) t.push_back("text number " + std::to_string(i));
         return make(t);
       }},
      {"holes", [] {
         PVLIBSZLIST l = make({});
         VLIBCSzListInsert(&l, 3, "three");
         VLIBCSzListPush(&l, "four");
         VLIBCSzListInsert(&l, 7, "seven");
         return l;
       }},
      {"holes before an empty text", [] {
         PVLIBSZLIST l = make({});
         VLIBCSzListInsert(&l, 2, "");
         VLIBCSzListPush(&l, "x");
         return l;
       }},
      {"removed item", [] {
         PVLIBSZLIST l = make({"alpha", "beta", "gamma"});
         VLIBCSzListRemove(l, 1);
         return l;
       }},
      {"popped item", [] {
         PVLIBSZLIST l = make({"alpha", "beta", "gamma"});
         VLIBCSzListPop(l);
         return l;
       }},
      {"only holes left", [] {
         PVLIBSZLIST l = make({});
         VLIBCSzListInsert(&l, 3, "x");
         VLIBCSzListPop(l);
         return l;
       }},
      {"unshifted", [] {
         PVLIBSZLIST l = make({"x", "y"});
         VLIBCSzListUnshift(&l, "front");
         return l;
       }},
      {"sorted", [] { return make({"m", "c", "x", "a"}, LIST_SORT_BYTES); }},
      {"empty", [] { return make({}); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PVLIBSZLIST l = c.build();
    const Items before = items(l);
    std::vector<bool> holes;
    // Holes are recorded before expanding, since they can only be told apart by pointing at
    // pEmpty.
    for (int i = 0; i < l->nItem; ++i) holes.push_back(l->pszItem[i] == l->pEmpty);
    const int block = l->cbBlock, sort = l->nSortType;
    l = VLIBCSzListExpand(l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->cbBlock, 2 * block);
    EXPECT_EQ(l->nSortType, sort);
    EXPECT_EQ(items(l), before);
    // Walking from item 0, each text must end where the previous one begins, starting at the block
    // end.
    const char *end = reinterpret_cast<char *>(l) + l->cbBlock;
    bool first = true;
    for (int i = 0; i < l->nItem; ++i) {
      if (holes[static_cast<std::size_t>(i)]) {
        EXPECT_EQ(l->pszItem[i], l->pEmpty) << i;
        continue;
      }
      // An empty text never ends on the last byte, which would make it a hole.
      const std::size_t len = std::strlen(l->pszItem[i]);
      // A first text "alpha" takes 6 bytes, with its NUL on the last byte. A first empty text
      // takes 2, so its NUL sits just below pEmpty.
      const std::size_t room = len + 1 + (first && len == 0 ? 1 : 0);
      EXPECT_EQ(l->pszItem[i] + room, end) << i;
      end = l->pszItem[i];
      first = false;
    }
    // pLow stops at the last text placed, so removed and popped texts leave no dead bytes after
    // expanding.
    EXPECT_EQ(l->pLow, end);
    expect_consistent(l);
    VLIBCSzListFree(l);
  }
}

// A push is an insert at the current count: both leave the same block byte
// for byte, through growth, with an empty first text, holes, and texts taken
// from the list itself.
TEST(SzList, PushLeavesTheBlockAsInsertAtTheEnd) {
  PVLIBSZLIST pushed = VLIBCSzListAlloc(0), inserted = VLIBCSzListAlloc(0);
  // Both lists get the same calls, and Push and Insert at nItem must return the same index.
  auto both = [&](const std::string &t) {
    EXPECT_EQ(VLIBCSzListPush(&pushed, t.c_str()), VLIBCSzListInsert(&inserted, inserted->nItem, t.c_str()));
  };
  both("");
  both("a");
  // Inserting at 4 with two items leaves holes at 2 and 3.
  VLIBCSzListInsert(&pushed, 4, "after holes");
  VLIBCSzListInsert(&inserted, 4, "after holes");
  both(std::string(700, 'x'));  // more than the block holds
  for (int i = 0; i < 300; ++i) both("item " + std::to_string(i));
  for (int i = 0; i < 3; ++i) {
    // Item 2 is a hole, so this adds a text read from the list's own pEmpty.
    EXPECT_GE(VLIBCSzListPush(&pushed, VLIBCSzListGet(pushed, 2)), 0);
    EXPECT_GE(VLIBCSzListInsert(&inserted, inserted->nItem, VLIBCSzListGet(inserted, 2)), 0);
  }
  EXPECT_EQ(items(pushed), items(inserted));
  EXPECT_EQ(pushed->cbBlock, inserted->cbBlock);
  // Both images hold offsets, so the two layouts must match byte for byte although the blocks lie
  // at different addresses.
  EXPECT_EQ(image_of(pushed), image_of(inserted));
  VLIBCSzListFree(pushed);
  VLIBCSzListFree(inserted);
}

TEST(SzList, DamagedImagesAreRefused) {
  PVLIBSZLIST l = make({"a", "b"});
  const int size = l->cbBlock;
  // The intact list is packed and one change is applied. The image counts as refused only when
  // Unpack returns null and records ERR_BAD_PARAMETER.
  auto damaged = [&](auto change) {
    auto *image = static_cast<VLIBSZLIST *>(VLIBCListDBPack(l, size));
    change(image);
    VLIBCErrSet(0);
    PVLIBSZLIST u = VLIBCListDBUnpack(image, size);
    const bool refused = u == nullptr && VLIBCErrGet() == ERR_BAD_PARAMETER;
    VLIBCSzListFree(u);
    std::free(image);
    return refused;
  };
  // Writes an offset into a pointer field the way Pack does.
  auto set_off = [](char **field, std::intptr_t v) { std::memcpy(field, &v, sizeof v); };
  EXPECT_FALSE(damaged([](VLIBSZLIST *) {}));
  // The claimed block size exceeds the size passed to Unpack.
  EXPECT_TRUE(damaged([](VLIBSZLIST *i) { i->cbBlock = 1 << 20; }));
  EXPECT_TRUE(damaged([](VLIBSZLIST *i) { i->nItem = 1000; }));
  EXPECT_TRUE(damaged([](VLIBSZLIST *i) { i->nItem = -1; }));
  // An item offset at the block end, or at 0 inside the header, cannot name a text.
  EXPECT_TRUE(damaged([&](VLIBSZLIST *i) { set_off(&i->pszItem[1], size); }));
  EXPECT_TRUE(damaged([&](VLIBSZLIST *i) { set_off(&i->pszItem[0], 0); }));
  // pEmpty must be the last byte, and pLow cannot lie inside the header.
  EXPECT_TRUE(damaged([&](VLIBSZLIST *i) { set_off(&i->pEmpty, 10); }));
  EXPECT_TRUE(damaged([&](VLIBSZLIST *i) { set_off(&i->pLow, 8); }));
  // The last byte must be the NUL shared by the holes.
  EXPECT_TRUE(damaged([&](VLIBSZLIST *i) { reinterpret_cast<char *>(i)[size - 1] = 'x'; }));
  EXPECT_EQ(VLIBCListDBUnpack(nullptr, size), nullptr);
  // Pack refuses a size smaller than the block.
  EXPECT_EQ(VLIBCListDBPack(l, size - 1), nullptr);
  VLIBCSzListFree(l);
}

// Items of an image may name the same bytes; a list holds each text once.
// An image whose texts, each counted once per item, take more room than
// the block has for texts is refused: growing such a list would store
// every text on its own and write over its own item array.
TEST(SzList, ImageWhoseTextsDoNotFitIsRefused) {
  const std::string long_text(300, 't');
  PVLIBSZLIST l = make({long_text, "b"});
  const int size = l->cbBlock;
  // The 300-byte text's offset, as Pack stores it.
  const std::intptr_t text_at = l->pszItem[0] - reinterpret_cast<char *>(l);
  // The number of pointer slots between the header and pLow.
  const int most = static_cast<int>((l->pLow - reinterpret_cast<char *>(l) - kHeader) / sizeof(char *));
  struct Case {
    const char *name;
    int items;      // all naming the long text
    bool accepted;
  };
  const Case cases[] = {
      {"the text once", 1, true},
      {"the text twice", 2, false},
      {"the text as often as the item array allows", most, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *image = static_cast<VLIBSZLIST *>(VLIBCListDBPack(l, size));
    ASSERT_NE(image, nullptr);
    // All c.items items name the same text, and with a count of 1 "b" drops out. Two items count
    // 602 bytes of text, more than a 512-byte block can hold, so that image is refused.
    image->nItem = c.items;
    for (int i = 0; i < c.items; ++i) std::memcpy(&image->pszItem[i], &text_at, sizeof text_at);
    VLIBCErrSet(0);
    PVLIBSZLIST u = VLIBCListDBUnpack(image, size);
    std::free(image);
    EXPECT_EQ(u != nullptr, c.accepted);
    if (!u) {
      EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
      continue;
    }
    // What is accepted grows safely.
    for (int i = 0; i < 40; ++i) ASSERT_GE(VLIBCSzListPush(&u, "pushed beyond the block"), 0);
    expect_consistent(u);
    EXPECT_EQ(std::string(u->pszItem[0]), long_text);
    VLIBCSzListFree(u);
  }
  VLIBCSzListFree(l);
}

}  // namespace

namespace {

// A list whose doubled block cannot be had: growing fails with
// ERR_OUT_OF_MEMORY and the caller keeps the list it had.
TEST(SzList, FailedGrowthLeavesTheList) {
  // Zeroed stack memory shaped as a header plus one item pointer, so nItem is 0; it is never
  // passed to Free.
  alignas(VLIBSZLIST) unsigned char mem[sizeof(VLIBSZLIST) + sizeof(char *)] = {};
  auto *head = reinterpret_cast<PVLIBSZLIST>(mem);
  // Twice this value exceeds the largest int.
  head->cbBlock = 0x7FFFFFF0;  // doubling exceeds the largest block
  // With no free bytes, any push needs growth.
  head->cbFree = 0;
  PVLIBSZLIST l = head;
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCSzListExpand(l), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_OUT_OF_MEMORY);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCSzListPush(&l, "x"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_OUT_OF_MEMORY);
  // A failed push leaves the caller's pointer and the count unchanged.
  EXPECT_EQ(l, head);
  EXPECT_EQ(head->nItem, 0);
}

}  // namespace

namespace {

// Sorting ignoring case orders the items as the pairwise comparison does.
TEST(SzList, NoCaseSortAgreesWithCaseCmp) {
  const Items texts = {"zeta", "Alpha", "alpha", "\xc3\xa9" "cole", "Ecole", "ecole", "e", "E",
                       "\xc3\x89", "stra\xc3\x9f" "e", "STRASSE", "strasse1", "10", "9", "",
                       "\xd0\x96", "\xd0\xb6", "\xe6\x97\xa5", "a b", "a-b", "ab"};
  PVLIBSZLIST l = make(texts);
  VLIBCSzListSort(l, LIST_SORT_NOCASE);
  ASSERT_EQ(l->nItem, static_cast<int>(texts.size()));
  // After the sort, no neighbouring pair may be out of order by VLIBCUnicodeUTF8StrCaseCmp.
  for (int i = 1; i < l->nItem; ++i) {
    SCOPED_TRACE(std::string(VLIBCSzListGet(l, i - 1)) + " / " + VLIBCSzListGet(l, i));
    EXPECT_LE(VLIBCUnicodeUTF8StrCaseCmp(VLIBCSzListGet(l, i - 1), VLIBCSzListGet(l, i)), 0);
  }
  // Inserting keeps the same order.
  PVLIBSZLIST sorted = make(texts, LIST_SORT_NOCASE);
  // A list built by sorted inserts must pass the same pairwise check.
  for (int i = 1; i < sorted->nItem; ++i) {
    EXPECT_LE(VLIBCUnicodeUTF8StrCaseCmp(VLIBCSzListGet(sorted, i - 1), VLIBCSzListGet(sorted, i)), 0);
  }
  VLIBCSzListFree(sorted);
  VLIBCSzListFree(l);
}

}  // namespace
