// The line matcher and the in-text replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vlibc/error.h>
#include <vlibc/line.h>

namespace {

// The result is 1 or 0. With no flags, the pattern may appear anywhere. LINE_MATCH_PREFIX anchors
// it at the start. LINE_MATCH_SUFFIX compares against the text before the first line feed, so a CR
// still counts. With both flags only the prefix is tested. With LINE_MATCH_NOCASE both strings are
// upper-cased as Unicode first, and without it the bytes are compared as they are. An empty
// pattern matches any line not starting with '#' or ';'.
TEST(LineMatch, Rules) {
  struct Case {
    const char *line;
    const char *pattern;
    int flags;
    int want;
  } cases[] = {
      {"server 1.pool.ntp.org\n", "pool", 0, 1},
      {"server 1.pool.ntp.org\n", "server", LINE_MATCH_PREFIX, 1},
      {"server 1.pool.ntp.org\n", "pool", LINE_MATCH_PREFIX, 0},
      {"server 1.pool.ntp.org\n", "ntp.org", LINE_MATCH_SUFFIX, 1},
      {"server 1.pool.ntp.org", "ntp.org", LINE_MATCH_SUFFIX, 1},  // no line feed
      {"server 1.pool.ntp.org\r\n", "ntp.org", LINE_MATCH_SUFFIX, 0},  // CR is a character
      {"a.org\nb\n", "a.org", LINE_MATCH_SUFFIX, 1},  // before the first line feed
      {"server x", "server", LINE_MATCH_PREFIX | LINE_MATCH_SUFFIX, 1},  // prefix wins
      {"server x", "x", LINE_MATCH_PREFIX | LINE_MATCH_SUFFIX, 0},
      {"#server pool", "pool", 0, 0},  // comment lines never match
      {";server pool", "server", LINE_MATCH_PREFIX, 0},
      {" #server pool", "pool", 0, 1},  // an indented "#" is no comment
      {"Server Pool", "pool", 0, 0},
      {"Server Pool", "pool", LINE_MATCH_NOCASE, 1},
      {"0 3 * * * root /usr/vexa/bin/Vexa_PowerOff.sh\n", "vexa_poweroff.SH", 0x404, 1},
      {"Größe=1", "GRÖSSE", LINE_MATCH_NOCASE | LINE_MATCH_PREFIX, 1},  // ß upper-cases to SS
      {"straße", "STRASSE", LINE_MATCH_NOCASE | LINE_MATCH_SUFFIX, 1},
      // "ŉ" grows when upper-cased; the pattern stays itself, not an empty text.
      {"something else", "ŉ", LINE_MATCH_NOCASE, 0},
      {"xʼNx", "ŉ", LINE_MATCH_NOCASE, 1},
      {"abc", "", 0, 1},
      {"", "a", 0, 0},
      {"x\xff\xfe", "x", LINE_MATCH_NOCASE, 0},  // not UTF-8: no match
      {"x\xff\xfe", "x", 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.pattern);
    EXPECT_EQ(VLIBCFileLineMatch(c.line, c.pattern, c.flags), c.want);
  }
}

// Bad arguments return 0, like no match, and set ERR_BAD_PARAMETER. The state is cleared before
// each call so that every code comes from that call.
TEST(LineMatch, BadArguments) {
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileLineMatch(nullptr, "a", 0), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileLineMatch("a", nullptr, 0), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileLineMatch("a", "a", -1), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// The result is 1 when the first occurrence was replaced and 0 when the old text is absent. With
// an output buffer, text is left alone. With nullptr, the result is written back into text, and
// the size argument is text's size. An empty old text matches at the start, so the new text is put
// in front.
TEST(StrReplace, FirstOccurrenceOnly) {
  struct Case {
    const char *text, *old_text, *new_text;
    int want;
    const char *out;
  } cases[] = {
      {"a-b-a", "a", "xyz", 1, "xyz-b-a"},
      {"a-b-a", "-b", "", 1, "a-a"},
      {"a-b-a", "q", "z", 0, "a-b-a"},
      {"abc", "abc", "", 1, ""},
      {"abc", "", "X", 1, "Xabc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.old_text + "->" + c.new_text);
    char out[32];
    // Filling out with '#' makes EXPECT_STREQ show that the call wrote a terminator.
    std::memset(out, '#', sizeof out);
    char text[32];
    std::strcpy(text, c.text);
    EXPECT_EQ(VLIBCStrReplace(text, c.old_text, c.new_text, out, sizeof out), c.want);
    EXPECT_STREQ(out, c.out);
    EXPECT_STREQ(text, c.text);  // unchanged with an output buffer
    EXPECT_EQ(VLIBCStrReplace(text, c.old_text, c.new_text, nullptr, sizeof text), c.want);
    EXPECT_STREQ(text, c.out);  // in place
  }
}

TEST(StrReplace, BufferSizes) {
  char text[16] = "hello world";
  char out[16];
  // Needed: 11 + 5 - 5 + 1 = 12 bytes.
  EXPECT_EQ(VLIBCStrReplace(text, "world", "there", out, 12), 1);
  EXPECT_STREQ(out, "hello there");
  std::strcpy(out, "untouched");
  // "there!" needs 13 bytes, one more than given, so the call fails and leaves the output buffer
  // as it was. In place, with the same size, text stays unchanged.
  EXPECT_EQ(VLIBCStrReplace(text, "world", "there!", out, 12), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(VLIBCStrReplace(text, "world", "there!", nullptr, 12), -1);
  EXPECT_STREQ(text, "hello world");

  // Absent old text: the output holds the text, cut to its size.
  char small[4];
  // With a size of 4, only "hel" and the terminator fit, and the result is 0.
  EXPECT_EQ(VLIBCStrReplace(text, "a long absent text", "", small, sizeof small), 0);
  EXPECT_STREQ(small, "hel");

  // Removes the first occurrence in place, like replacing it with an empty text.
  EXPECT_EQ(VLIBCStrRemove(text, " world", nullptr, sizeof text), 1);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(VLIBCStrReplace(nullptr, "a", "b", out, sizeof out), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCStrReplace(text, "a", nullptr, out, sizeof out), -1);
}

}  // namespace
