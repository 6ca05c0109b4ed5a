// Reading keys: the line rules, buffers, flags and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "tests/corelib/kv_temp_dir.h"

namespace {

using namespace std::string_literals;

struct GetCase {
  std::string content;
  const char *key;
  int flags;
  int result;          // expected result
  const char *value;   // expected buffer text (nullptr: untouched)
};

// The buffer is preset to this text so that "untouched" can be checked.
constexpr const char *kUntouched = "untouched";

TEST(FileGetKeyValue, LineRules) {
  const std::string longval(100000, 'x');
  const GetCase cases[] = {
      {"a=1\n", "a", 0, 2, "1"},
      {"key = \"quoted value\"\n", "key", 0, 13, "quoted value"},
      {"\"key\"=v\n", "key", 0, 2, "v"},
      {" \tkey\t =  v \t\n", "key", 0, 2, "v"},
      {"a=b=c\n", "a", 0, 4, "b=c"},
      {"a = b = c\n", "a", 0, 6, "b = c"},
      {"a=\n", "a", 0, 0, nullptr},                 // nothing after '=': absent
      {"a=   \n", "a", 0, 1, ""},                   // blanks: present and empty
      {"a=\"\"\n", "a", 0, 1, ""},                  // empty quotes: present and empty
      {"a=\" x \"\n", "a", 0, 4, " x "},            // blanks inside quotes stay
      {"a=\"x\"y\"\n", "a", 0, 4, "x\"y"},          // one pair only, inner quote stays
      {"a='v'\n", "a", 0, 4, "'v'"},                // single quotes are ordinary
      {"a=\"\n", "a", 0, 2, "\""},                  // a lone quote is no pair
      {"#a=1\na=2\n", "a", 0, 2, "2"},              // comment never matches
      {";a=1\n", "a", 0, 0, nullptr},
      {" #a=1\n", "a", 0, 0, nullptr},              // indented '#': key is "#a"
      {" #a=1\n", "#a", 0, 2, "1"},
      {"a=1\na=2\n", "a", 0, 2, "1"},               // first match
      {"a=1\na=2\n", "a", VLIBC_KV_LAST, 2, "2"},   // last match
      {"a=1\na=2\n", "a", 0x10, 2, "1"},            // other flag bits ignored
      {"a=\na=2\n", "a", 0, 0, nullptr},            // first matching line decides
      {"a=\na=2\n", "a", VLIBC_KV_LAST, 2, "2"},
      {"a=1\na=\n", "a", VLIBC_KV_LAST, 2, "1"},    // a later line without value keeps it
      {"a=1\r\nb=2\r\n", "a", 0, 2, "1"},           // CRLF
      {"a=\r\n", "a", 0, 0, nullptr},               // CRLF right after '=': absent
      {"a \r\n", "a", 0, 0, nullptr},
      {"b=2\na=1", "a", 0, 2, "1"},                 // no final line feed
      {"b=2\na=", "a", 0, 0, nullptr},              // final "a=" without line feed
      {"", "a", 0, 0, nullptr},                     // empty file
      {"\n\n\n", "a", 0, 0, nullptr},
      {"==a=b\n", "a", 0, 2, "b"},                  // leading '=' skipped
      {"a\n", "a", 0, 0, nullptr},                  // no '=': no value
      {"ab=1\nba=2\nxa=3\na=4\n", "a", 0, 2, "4"},  // the key inside other keys
      {"a=1\0junk\n"s, "a", 0, 2, "1"},             // NUL ends the line's text
      {"a\0=1\n"s, "a", 0, 0, nullptr},
      {"x=\0\na=5\n"s, "a", 0, 2, "5"},
      {"\xEF\xBB\xBF" "a=1\n", "a", 0, 0, nullptr}, // a byte-order mark is part of the key
      {"A=1\n", "a", 0, 0, nullptr},                // case-sensitive
      {"=1\n\n", "", 0, 0, nullptr},                // an empty key matches nothing
      {"c=" + longval + "\na=" + longval + "\n", "a", 0, 100001, nullptr},
  };
  kvtest::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "content=[" << c.content << "] key=" << c.key
                                    << " flags=" << c.flags);
    const std::string path = dir.write("f", c.content);
    std::string buf(200001, '\0');
    std::strcpy(buf.data(), kUntouched);
    VLIBCErrSet(0);
    const int r = VLIBCFileGetKeyValue(path.c_str(), c.key, buf.data(),
                                       static_cast<int>(buf.size()), c.flags);
    EXPECT_EQ(r, c.result);
    if (c.result == 0) {
      EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
      EXPECT_STREQ(VLIBCErrGetFile(), "file_get_key_value.cpp");
      EXPECT_STREQ(buf.c_str(), kUntouched);
    } else {
      EXPECT_EQ(VLIBCErrGet(), 0);
      if (c.value) {
        EXPECT_STREQ(buf.c_str(), c.value);
      }
      EXPECT_EQ(std::strlen(buf.c_str()) + 1, static_cast<std::size_t>(r));
    }
  }
}

// The key is found wherever its line starts, whatever the bytes before it:
// at every offset around the blocks the search takes at a time, after
// near-misses that share its first and last byte, at the very end of a file
// without a line feed, and as a single letter.
TEST(FileGetKeyValue, KeyFoundAtEveryOffset) {
  kvtest::TempDir dir;
  for (const std::string key : {"key100", "k"}) {
    for (std::size_t pad = 0; pad < 70; ++pad) {
      for (const bool last_line : {false, true}) {
        SCOPED_TRACE(testing::Message() << "key=" << key << " pad=" << pad << " last=" << last_line);
        std::string content = "#" + std::string(pad, key.size() > 1 ? 'k' : 'x') + "\n";
        if (key.size() > 1) content += "ke100=no\nkey1000=no\nkey10=no\n";
        content += key + "=yes";
        if (!last_line) content += "\nz=1\n";
        const std::string path = dir.write("f", content);
        char buf[16] = "untouched";
        EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof buf, 0), 4);
        EXPECT_STREQ(buf, "yes");
      }
    }
  }
}

TEST(FileGetKeyValue, BufferSizes) {
  kvtest::TempDir dir;
  const std::string path = dir.write("f", "four=abcd\nfive=abcde\n");
  char buf[5];
  std::memcpy(buf, "zzzz", 5);
  EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "four", buf, 5, 0), 5);
  EXPECT_STREQ(buf, "abcd");

  std::memcpy(buf, "zzzz", 5);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "five", buf, 5, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "zzzz");

  // Length only.
  EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "five", nullptr, 0, 0), 6);
  // A zero size with a buffer: nothing fits, nothing is written.
  EXPECT_EQ(VLIBCFileGetKeyValue(path.c_str(), "five", buf, 0, 0), -1);
  EXPECT_STREQ(buf, "zzzz");
}

TEST(FileGetKeyValue, BadInputAndUnreadablePaths) {
  kvtest::TempDir dir;
  const std::string path = dir.write("f", "a=1\n");
  char buf[16];
  struct Case {
    const char *what;
    const char *path;
    const char *key;
    char *buf;
    int size;
    int flags;
    int err;
  } cases[] = {
      {"null path", nullptr, "a", buf, 16, 0, ERR_BAD_PARAMETER},
      {"null key", path.c_str(), nullptr, buf, 16, 0, ERR_BAD_PARAMETER},
      {"negative flags", path.c_str(), "a", buf, 16, -1, ERR_BAD_PARAMETER},
      {"null buffer with a size", path.c_str(), "a", nullptr, 16, 0, ERR_BAD_PARAMETER},
      {"negative size", path.c_str(), "a", buf, -1, 0, ERR_BAD_PARAMETER},
      {"missing file", "/nonexistent/kv/file", "a", buf, 16, 0, ERR_FILE_OPEN},
      {"directory", dir.path().c_str(), "a", buf, 16, 0, ERR_FILE_OPEN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileGetKeyValue(c.path, c.key, c.buf, c.size, c.flags), -1);
    EXPECT_EQ(VLIBCErrGet(), c.err);
  }
}

TEST(StrTrimSpace, InPlaceAndCopy) {
  const struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"  a b  ", "a b"}, {"\t\r\n", ""}, {"\"x\"", "x"}, {" \" x \" ", " x "},
      {"\"", "\""},       {"\"\"", ""},   {"'a'", "'a'"}, {"\"a\"b\"", "a\"b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    EXPECT_EQ(VLIBCStrTrimSpace(s.data(), nullptr), static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(s.c_str(), c.out);
    std::string t = c.in;
    char dst[32];
    EXPECT_EQ(VLIBCStrTrimSpace(t.data(), dst), static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(dst, c.out);
    EXPECT_EQ(t, c.in);
  }
  char text[] = "  ab  ";
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCStrTrimSpace(text, text + 1), -1);  // destination inside the source
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCStrTrimSpace(nullptr, nullptr), -1);
  char big[] = "xx  ab  ";  // a destination before the source is fine
  EXPECT_EQ(VLIBCStrTrimSpace(big + 2, big), 2);
  EXPECT_STREQ(big, "ab");
}

}  // namespace
