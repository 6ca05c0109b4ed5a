/*
 * Tests the C string helpers that split text into a string list, split key=value lines and replace
 * the first occurrence of a substring. They check results, list contents and error codes, and
 * check that no byte past the given size is written. Failures return -1 and set the library error
 * code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <vlibc/error.h>
#include <vlibc/list.h>
#include <vlibc/str.h>

namespace {

using Items = std::vector<std::string>;

// Copies the list's items in order into a vector so a whole list can be compared with one
// EXPECT_EQ.
Items items(const VLIBSZLIST *l) {
  Items out;
  for (int i = 0; i < l->nItem; ++i) out.emplace_back(VLIBCSzListGet(l, i));
  return out;
}

TEST(StrTokSep, SplitsIntoTheList) {
  struct Case {
    const char *text, *delim;
    Items tok, sep;
  } cases[] = {
      {"1,3,5", ",", {"1", "3", "5"}, {"1", "3", "5"}},
      {",1,,3,", ",", {"1", "3"}, {"", "1", "", "3", ""}},
      {",,,", ",", {}, {"", "", "", ""}},
      {"", ",", {}, {""}},
      {"a b\tc", " \t", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a  b", " ", {"a", "b"}, {"a", "", "b"}},
      {"no delimiter", ",", {"no delimiter"}, {"no delimiter"}},
      {"abc", "", {"abc"}, {"abc"}},
  };
  // StrTok drops empty fields while StrSep keeps them, so ",1,,3," gives two items for one and
  // five for the other; any character of delim separates, an empty delim leaves the text whole,
  // and each returns the number of items it pushed.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    EXPECT_EQ(VLIBCStrTok(c.text, c.delim, &l), static_cast<int>(c.tok.size()));
    EXPECT_EQ(items(l), c.tok);
    VLIBCSzListClear(l);
    EXPECT_EQ(VLIBCStrSep(c.text, c.delim, &l), static_cast<int>(c.sep.size()));
    EXPECT_EQ(items(l), c.sep);
    VLIBCSzListFree(l);
  }
}

TEST(StrTokSep, AppendsToExistingItemsAndGrows) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  VLIBCSzListPush(&l, "first");
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::to_string(i) + ",";
  // The call returns only the count it added, 100, because the trailing comma yields no empty
  // token; the earlier "first" stays at index 0.
  EXPECT_EQ(VLIBCStrTok(text.c_str(), ",", &l), 100);
  EXPECT_EQ(l->nItem, 101);
  EXPECT_STREQ(VLIBCSzListGet(l, 0), "first");
  EXPECT_STREQ(VLIBCSzListGet(l, 100), "99");
  // Splitting an item of the list itself, while the list moves.
  EXPECT_EQ(VLIBCStrTok(VLIBCSzListGet(l, 0), "r", &l), 2);
  // Splitting "first" at "r" appends "fi" and "st" at 101 and 102, although the source text is an
  // item of the very list that grows.
  EXPECT_STREQ(VLIBCSzListGet(l, 102), "st");
  VLIBCSzListFree(l);
}

TEST(StrTokSep, BadArguments) {
  PVLIBSZLIST l = VLIBCSzListAlloc(0);
  PVLIBSZLIST none = nullptr;
  for (auto fn : {VLIBCStrTok, VLIBCStrSep}) {
    VLIBCErrSet(0);
    EXPECT_EQ(fn(nullptr, ",", &l), -1);
    EXPECT_EQ(fn("a", nullptr, &l), -1);
    EXPECT_EQ(fn("a", ",", nullptr), -1);
    EXPECT_EQ(fn("a", ",", &none), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  // None of the refused calls pushed anything.
  EXPECT_EQ(l->nItem, 0);
  VLIBCSzListFree(l);
}

TEST(StrSepPair, SplitsAtTheFirstEquals) {
  struct Case {
    const char *line;
    int result;
    Items pushed;
  } cases[] = {
      {"key=value", 0, {"key", "value"}},
      {"\tkey = \"a = b\" \n", 0, {"key", "a = b"}},
      {"key=", 0, {"key", ""}},
      {"key=\"\"", 0, {"key", ""}},
      {"#comment=x", 0, {"#comment", "x"}},
      {"no equals", -1, {}},
      {"=value", -1, {}},
      {"  =value", -1, {}},
  };
  // Key and value are trimmed of surrounding blanks, the value also loses one pair of double
  // quotes, and the split is at the first '='; a missing '=' or an empty key fails with nothing
  // pushed.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    PVLIBSZLIST l = VLIBCSzListAlloc(0);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCStrSepPair(c.line, &l), c.result);
    EXPECT_EQ(items(l), c.pushed);
    if (c.result < 0) {
      EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    }
    VLIBCSzListFree(l);
  }
}

TEST(StrReplace, FirstOccurrenceOnly) {
  struct Case {
    const char *text, *old_text, *new_text;
    int size, result;
    const char *out;
  } cases[] = {
      {"a-b-c", "-", "+", 16, 1, "a+b-c"},
      {"a-b-c", "-", "", 16, 1, "ab-c"},
      {"a-b-c", "-", "--", 16, 1, "a--b-c"},
      {"a-b-c", "x", "y", 16, 0, "a-b-c"},
      {"abc", "abc", "abcdef", 7, 1, "abcdef"},  // exactly fits with its zero
      {"abc", "abc", "abcdef", 6, -1, nullptr},  // one byte short
      {"abc", "b", "", 4, 1, "ac"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.old_text + " " + c.new_text);
    // In place, in a buffer of the given size.
    std::vector<char> buf(static_cast<std::size_t>(c.size) + 1, 'Z');
    std::strcpy(buf.data(), c.text);
    VLIBCErrSet(0);
    // The buffer holds size bytes plus one 'Z' beyond them; size counts the terminating zero, so
    // "abcdef" needs 7 and fails at 6 with ERR_BUFFER_TOO_SMALL, leaving the text as it was.
    EXPECT_EQ(VLIBCStrReplace(buf.data(), c.old_text, c.new_text, nullptr, c.size), c.result);
    if (c.out) {
      EXPECT_STREQ(buf.data(), c.out);
    } else {
      EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
      EXPECT_STREQ(buf.data(), c.text);
    }
    // The extra byte shows nothing was written past size.
    EXPECT_EQ(buf.back(), 'Z');
    // Into a separate output buffer; the text stays unchanged.
    std::string text = c.text;
    std::vector<char> out(static_cast<std::size_t>(c.size) + 1, 'Z');
    EXPECT_EQ(VLIBCStrReplace(text.data(), c.old_text, c.new_text, out.data(), c.size), c.result);
    if (c.out) {
      EXPECT_STREQ(out.data(), c.out);
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(out.back(), 'Z');
  }
  char text[] = "abcabc";
  // Only the first "bc" goes, so "abcabc" becomes "aabc", and the result 1 counts that one
  // removal.
  EXPECT_EQ(VLIBCStrRemove(text, "bc", nullptr, sizeof text), 1);
  EXPECT_STREQ(text, "aabc");
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCStrReplace(nullptr, "a", "b", nullptr, 4), -1);
  EXPECT_EQ(VLIBCStrReplace(text, nullptr, "b", nullptr, 4), -1);
  EXPECT_EQ(VLIBCStrReplace(text, "a", nullptr, nullptr, 4), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

}  // namespace
