// The first line of a small file, read as fgets(3) reads it.
#include "corelib/internal/read_first_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sandbox/sandbox.h"

namespace {

struct LineCase {
  const char *name;
  const char *content;  // nullptr: no file at the name
  long length;          // what read_first_line returns
  const char *line;     // what the buffer holds
};

TEST(ReadFirstLine, ReadsAsFgetsDoes) {
  vtest::Sandbox sb;
  const LineCase cases[] = {
      {"missing", nullptr, -1, ""},
      {"empty", "", 0, ""},
      {"no_newline", "1234", 4, "1234"},
      {"newline_kept", "1234\n", 5, "1234\n"},
      {"crlf_kept", "abc\r\n", 5, "abc\r\n"},
      {"only_the_first_line", "first\nsecond\n", 6, "first\n"},
      {"blank_first_line", "\n42\n", 1, "\n"},
      // A line longer than the buffer (8 bytes) is cut to 7 bytes.
      {"long_line", "0123456789abcdef\n", 7, "0123456"},
      {"line_of_the_buffer", "0123456\n", 7, "0123456"},
  };
  for (const LineCase &c : cases) {
    if (c.content) sb.write(std::string("/tmp/") + c.name, c.content);
  }
  sb.mkdir("/tmp/a_directory");
  sb.enter();
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/tmp/") + c.name;
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    errno = 0;
    EXPECT_EQ(vexa::read_first_line(path.c_str(), buf), c.length);
    EXPECT_STREQ(buf, c.line);
    if (c.length < 0) {
      EXPECT_EQ(errno, ENOENT);
    }
  }
  // A directory opens but cannot be read: no line.
  char buf[8] = "x";
  EXPECT_EQ(vexa::read_first_line("/tmp/a_directory", buf), 0);
  EXPECT_STREQ(buf, "");
  // A link is followed, as fopen(3) follows it.
  ASSERT_EQ(::symlink("/tmp/no_newline", "/tmp/link"), 0);
  EXPECT_EQ(vexa::read_first_line("/tmp/link", buf), 4);
  EXPECT_STREQ(buf, "1234");
  // The stream is closed again: the next descriptor is the one before.
  const int before = ::dup(0);
  ASSERT_GE(before, 0);
  ::close(before);
  EXPECT_EQ(vexa::read_first_line("/tmp/no_newline", buf), 4);
  const int after = ::dup(0);
  ::close(after);
  EXPECT_EQ(after, before);
}

}  // namespace
