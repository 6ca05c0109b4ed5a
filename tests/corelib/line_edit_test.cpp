// Line edits on real files: read, replace, delete, insert a line, read a
// file into a list, list a directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <vlibc/line.h>

#include "tests/corelib/kv_child.h"
#include "tests/corelib/kv_temp_dir.h"
#include "tests/corelib/section_fixture.h"

using secttest::Items;
using secttest::List;

namespace {

using namespace std::string_view_literals;

// Each test gets its own TempDir, which is removed after the test even when an assertion fails.
class LineEdit : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
};

// A tab-separated header comment, a commented-out copy of a job, two lines containing "backup",
// and a last line with no line feed.
constexpr const char *kCrontab =
    "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
    "# 0 1 * * * root /usr/bin/backup\n"
    "0 1 * * * root /usr/bin/backup --full\n"
    "30 2 * * * root /usr/bin/backup --quick\n"
    "0 3 * * * root /usr/vexa/bin/vexa_poweroff_feasible_check";

// On a match the result is the line length plus one for the terminator, and buf holds the line
// without its line feed. For example, "0 1 * * * root /usr/bin/backup --full" has 37 characters,
// so the result is 38. By default the first non-comment match is taken, and LINE_LAST takes the
// last. No match gives 0 and ERR_NOT_FOUND.
TEST_F(LineEdit, GetLine) {
  auto path = dir.write("crontab", kCrontab);
  char buf[128];
  struct Case {
    const char *pattern;
    int flags;
    int want;
    const char *line;
  } cases[] = {
      {"backup", 0, 38, "0 1 * * * root /usr/bin/backup --full"},
      {"backup", LINE_LAST, 40, "30 2 * * * root /usr/bin/backup --quick"},
      {"30 2", LINE_MATCH_PREFIX, 40, "30 2 * * * root /usr/bin/backup --quick"},
      {"FEASIBLE_CHECK", 0x404, 58, "0 3 * * * root /usr/vexa/bin/vexa_poweroff_feasible_check"},
      {"minute", 0, 0, ""},  // only in a comment
      {"nowhere", 0, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    // Filling the buffer with 'x' makes EXPECT_STREQ show that a terminator was written.
    std::memset(buf, 'x', sizeof buf);
    VLIBCErrSet(0);
    int rc = VLIBCFileGetLine(path.c_str(), c.pattern, buf, sizeof buf, c.flags);
    EXPECT_EQ(rc, c.want);
    if (rc > 0) {
      EXPECT_STREQ(buf, c.line);
    } else {
      EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
    }
  }
}

// An 8-byte buffer holds the 7 characters plus the terminator, so the result is 8. With size 7 the
// call fails and zeroes exactly the 7 bytes it was given.
TEST_F(LineEdit, GetLineBufferSize) {
  auto path = dir.write("f", "abcdefg\nlong line here\n");
  char buf[8];
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "abc", buf, 8, 0), 8);  // 7 characters fit
  EXPECT_STREQ(buf, "abcdefg");
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "abc", buf, 7, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::count(buf, buf + 7, '\0'), 7);  // cleared
  EXPECT_EQ(buf[7], 'x');

  // Lines far longer than any buffer, CRLF kept apart from the line feed.
  const std::string big(100000, 'b');
  // Expected result: 2 + 100000 + 1 for the CR + 1 for the terminator = 100004. The CR stays in
  // the line, and only the line feed is removed.
  path = dir.write("g", "k=" + big + "\r\nshort\n");
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "k=", buf, 8, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
  std::string large(200000, '\0');
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "k=", large.data(), static_cast<int>(large.size()), 0),
            static_cast<int>(big.size() + 4));
  EXPECT_EQ(std::string(large.c_str()), "k=" + big + "\r");

  EXPECT_EQ(VLIBCFileGetLine(dir.file("missing").c_str(), "a", buf, 8, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileGetLine(dir.path().c_str(), "a", buf, 8, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  // A size of zero or below is rejected as a bad parameter, not reported as a buffer that is too
  // small.
  for (int size : {0, -1}) {
    EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "a", buf, size, 0), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  // Negative flags and a null pattern are both refused with -1.
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), "a", buf, 8, -1), -1);
  EXPECT_EQ(VLIBCFileGetLine(path.c_str(), nullptr, buf, 8, 0), -1);
}

// Only the chosen line changes: the first non-comment match, or the last with LINE_LAST. It is
// replaced by text plus a line feed, or deleted when text is null. Lines starting with '#' or ';'
// never match. Untouched lines keep their CRLF, and a file's last line keeps its missing line feed
// unless it is the line replaced.
TEST_F(LineEdit, SetLine) {
  struct Case {
    const char *name;
    std::string_view before;
    const char *pattern;
    const char *text;  // nullptr deletes
    int flags;
    int want;
    std::string_view after;
  } cases[] = {
      {"replace first", "#x\na x\nb x\n", "x", "new", 0, 1, "#x\nnew\nb x\n"},
      {"replace last", "a x\nb x\nc\n", "x", "new", LINE_LAST, 1, "a x\nnew\nc\n"},
      {"delete first only", "x1\nx2\n", "x", nullptr, 0, 1, "x2\n"},
      {"delete last", "x1\nx2\nz\n", "x", nullptr, LINE_LAST, 1, "x1\nz\n"},
      {"comment never matches", "#x\n;x\n", "x", "new", 0, 0, "#x\n;x\n"},
      {"no final line feed", "a\nb x", "x", "new", 0, 1, "a\nnew\n"},
      {"others keep CRLF", "a\r\nb x\r\nc", "x", "new", 0, 1, "a\r\nnew\nc"},
      {"NUL bytes kept", "a\0b\nx\nz\0\n"sv, "x", "new", 0, 1, "a\0b\nnew\nz\0\n"sv},
      {"suffix on last line", "a\nserver y.org", ".org", "server z.org", LINE_MATCH_SUFFIX, 1,
       "a\nserver z.org\n"},
      {"empty file", "", "x", "new", 0, 0, ""},
  };
  // Each case uses a file named after the case, so the files do not overwrite each other.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir.write(c.name, c.before);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileSetLine(path.c_str(), c.pattern, c.text, c.flags), c.want);
    if (c.want == 0) {
      EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
    }
    EXPECT_EQ(vtest::read_file(path), c.after);
  }
}

// A missing file is created even though no line can match. With text it holds that one line, and
// with nullptr it is empty. Both calls return 1.
TEST_F(LineEdit, SetLineCreatesMissingFile) {
  EXPECT_EQ(VLIBCFileSetLine(dir.file("a").c_str(), "x", "server 1.pool", 0), 1);
  EXPECT_EQ(vtest::read_file(dir.file("a")), "server 1.pool\n");
  EXPECT_EQ(VLIBCFileSetLine(dir.file("b").c_str(), "x", nullptr, 0), 1);
  EXPECT_TRUE(vtest::read_file(dir.file("b")).empty());
  EXPECT_EQ(dir.entries(), 2u);
}

// The owner 7/8 needs root to set. The rewritten file must keep the owner, group and 0640, with no
// temporary file left.
TEST_F(LineEdit, SetLineKeepsOwnerAndMode) {
  auto path = dir.write("f", "a\nx\n", 0640);
  ASSERT_EQ(::chown(path.c_str(), 7, 8), 0);
  EXPECT_EQ(VLIBCFileSetLine(path.c_str(), "x", "y", 0), 1);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 7u);
  EXPECT_EQ(st.st_gid, 8u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST_F(LineEdit, SetLineFailuresLeaveFileUntouched) {
  EXPECT_EQ(VLIBCFileSetLine(dir.path().c_str(), "x", "y", 0), -1);  // a directory
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileSetLine(nullptr, "x", "y", 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileSetLine("f", nullptr, "y", 0), -1);

  // An existing file that cannot be read is neither replaced nor emptied.
  const std::string text = "secret x\n";
  // The file is 0622 and owned by root, so nobody can write it but not read it. The 0777 directory
  // would allow a temporary file, so the refusal has to come from the failed read.
  auto path = dir.write("unreadable", text, 0622);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // 0 means both calls failed with ERR_FILE_OPEN. The values 1 to 4 name the step that differed.
  int rc = kvtest::in_child({.as_nobody = true}, [&] {
    if (VLIBCFileSetLine(path.c_str(), "x", "y", 0) != -1) return 1;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 2;
    if (VLIBCFileAddLine(path.c_str(), "x", "y", 0) != -1) return 3;
    return VLIBCErrGet() == ERR_FILE_OPEN ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(path), text);

  // A read-only directory: the temporary file cannot be made.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  auto path2 = dir.write("readable", "a x\n", 0666);
  rc = kvtest::in_child({.as_nobody = true}, [&] {
    if (VLIBCFileSetLine(path2.c_str(), "x", "y", 0) != -1) return 1;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 2;
    if (VLIBCFileAddLine(path2.c_str(), "x", "y", 0) != -1) return 3;
    return VLIBCErrGet() == ERR_FILE_OPEN ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(path2), "a x\n");
  EXPECT_EQ(dir.entries(), 2u);
}

// "NEW" goes before the matched line, or after it with LINE_AFTER, and LINE_LAST picks the last
// match. A null pattern means the first line, or the end of the file with LINE_AFTER. The new line
// always ends in a line feed, and a last line without one gets one when NEW follows it. No match
// gives 0 and ERR_NOT_FOUND.
TEST_F(LineEdit, AddLine) {
  struct Case {
    const char *name;
    std::string_view before;
    const char *pattern;
    int flags;
    int want;
    std::string_view after;
  } cases[] = {
      {"before first match", "a\nx1\nx2\n", "x", 0, 1, "a\nNEW\nx1\nx2\n"},
      {"after first match", "a\nx1\nx2\n", "x", LINE_AFTER, 1, "a\nx1\nNEW\nx2\n"},
      {"after last match", "a\nx1\nx2\nz\n", "x", LINE_AFTER | LINE_LAST, 1,
       "a\nx1\nx2\nNEW\nz\n"},
      {"after the last line", "a\nx", "x", LINE_AFTER, 1, "a\nx\nNEW\n"},
      {"before last match", "x1\nx2\n", "x", LINE_LAST, 1, "x1\nNEW\nx2\n"},
      {"no pattern: first line", "a\nb\n", nullptr, 0, 1, "NEW\na\nb\n"},
      {"no pattern: empty file", "", nullptr, 0, 1, "NEW\n"},
      {"no pattern, after: append", "a\nb\n", nullptr, LINE_AFTER, 1, "a\nb\nNEW\n"},
      {"append, no final line feed", "a\nb", nullptr, LINE_AFTER, 1, "a\nb\nNEW\n"},
      {"append to empty file", "", nullptr, LINE_AFTER, 1, "NEW\n"},
      {"append after CRLF", "a\r\n", nullptr, LINE_AFTER, 1, "a\r\nNEW\n"},
      {"comment is no insertion point", "#x\n", "x", LINE_AFTER, 0, "#x\n"},
      {"no match", "a\n", "x", 0, 0, "a\n"},
      {"NUL bytes kept", "a\0\nx\n"sv, "x", 0, 1, "a\0\nNEW\nx\n"sv},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir.write(c.name, c.before);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileAddLine(path.c_str(), c.pattern, "NEW", c.flags), c.want);
    if (c.want == 0) {
      EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
    }
    EXPECT_EQ(vtest::read_file(path), c.after);
  }
}

// Unlike the "no match" row on an existing file, a missing file is created holding just the line,
// even when the pattern cannot match.
TEST_F(LineEdit, AddLineCreatesMissingFileWhateverThePattern) {
  EXPECT_EQ(VLIBCFileAddLine(dir.file("a").c_str(), "nomatch", "only", 0), 1);
  EXPECT_EQ(vtest::read_file(dir.file("a")), "only\n");
  EXPECT_EQ(VLIBCFileAddLine(dir.file("b").c_str(), nullptr, "only", LINE_AFTER), 1);
  EXPECT_EQ(vtest::read_file(dir.file("b")), "only\n");
}

// A zero entry count shows that none of these failing calls created "f" or a temporary file.
TEST_F(LineEdit, AddLineFailures) {
  EXPECT_EQ(VLIBCFileAddLine(dir.path().c_str(), nullptr, "x", LINE_AFTER), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileAddLine(dir.file("f").c_str(), nullptr, nullptr, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileAddLine(dir.file("f").c_str(), nullptr, "x", -1), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(dir.entries(), 0u);

  // An append that fails half-way is cut back to the old content.
  const std::string text = "0 1 * * * root job";
  auto path = dir.write("crontab", text);
  // The text is 18 bytes. Appending needs a line feed, 21 characters and another line feed, 41
  // bytes in all, so with a 22-byte limit the write stops part way and the file must be truncated
  // back to its 18 bytes.
  int rc = kvtest::in_child({.file_size_limit = static_cast<long>(text.size()) + 4}, [&] {
    if (VLIBCFileAddLine(path.c_str(), nullptr, "30 2 * * * root other", LINE_AFTER) != -1)
      return 1;
    return VLIBCErrGet() == ERR_FILE_WRITE ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(path), text);
}

// Lines are appended after the existing "held" item, each with its own line ending. A line longer
// than 1023 characters is split into 1023-character pieces: 2500 = 1023 + 1023 + 454, and the line
// feed stays on the last piece. The final line without a line feed is kept as is.
TEST_F(LineEdit, ReadLines) {
  const std::string long_line(2500, 'L');
  auto path = dir.write("f", "a\n\nb\r\n" + long_line + "\nlast");
  List list;
  ASSERT_GE(VLIBCSzListPush(list.addr(), "held"), 0);
  EXPECT_EQ(VLIBCFileReadLines(path.c_str(), list.addr()), 0);
  EXPECT_EQ(list.items(), (Items{"held", "a\n", "\n", "b\r\n", std::string(1023, 'L'),
                                 std::string(1023, 'L'), std::string(454, 'L') + "\n", "last"}));

  // An empty file adds nothing and still returns 0.
  List empty;
  path = dir.write("empty", "");
  EXPECT_EQ(VLIBCFileReadLines(path.c_str(), empty.addr()), 0);
  EXPECT_TRUE(empty.items().empty());
  EXPECT_EQ(VLIBCFileReadLines(dir.file("missing").c_str(), empty.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileReadLines(dir.path().c_str(), empty.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileReadLines(path.c_str(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// The result is the list length after the call, counting "held", so it is want.size() + 1. With no
// type flag, files, directories and the symlink to a file are listed. LINE_ENUM_FILE drops sub.sh,
// and LINE_ENUM_DIR keeps only sub.sh. dangling.sh appears in no case.
TEST_F(LineEdit, EnumDir) {
  dir.write("plugin.sh", "");
  dir.write("other.SH", "");
  dir.write("#hidden.sh", "");
  ASSERT_EQ(::mkdir(dir.file("sub.sh").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("plugin.sh", dir.file("link.sh").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling.sh").c_str()), 0);
  // The names are sorted before comparing, since directory order is not fixed. "held" is checked
  // apart as the first item.
  auto sorted = [](Items v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Case {
    const char *pattern;
    int flags;
    Items want;
  } cases[] = {
      {nullptr, 0, {"#hidden.sh", "link.sh", "other.SH", "plugin.sh", "sub.sh"}},
      {nullptr, LINE_ENUM_FILE, {"#hidden.sh", "link.sh", "other.SH", "plugin.sh"}},
      {nullptr, LINE_ENUM_DIR, {"sub.sh"}},
      {nullptr, LINE_ENUM_DIR | LINE_ENUM_FILE,
       {"#hidden.sh", "link.sh", "other.SH", "plugin.sh", "sub.sh"}},
      {".sh", LINE_ENUM_FILE | LINE_MATCH_SUFFIX, {"link.sh", "plugin.sh"}},  // "#" names never match
      {".sh", LINE_ENUM_FILE | LINE_MATCH_SUFFIX | LINE_MATCH_NOCASE,
       {"link.sh", "other.SH", "plugin.sh"}},
      {"p", LINE_MATCH_PREFIX, {"plugin.sh"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    List list;
    ASSERT_GE(VLIBCSzListPush(list.addr(), "held"), 0);
    EXPECT_EQ(VLIBCFileEnumDir(dir.path().c_str(), c.pattern, list.addr(), c.flags),
              static_cast<int>(c.want.size()) + 1);
    Items got = list.items();
    EXPECT_EQ(got.front(), "held");
    EXPECT_EQ(sorted(Items(got.begin() + 1, got.end())), c.want);
  }
  List list;
  // A missing path and a regular file both give ERR_FILE_OPEN, and negative flags give
  // ERR_BAD_PARAMETER.
  EXPECT_EQ(VLIBCFileEnumDir(dir.file("missing").c_str(), nullptr, list.addr(), 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileEnumDir(dir.file("plugin.sh").c_str(), nullptr, list.addr(), 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileEnumDir(dir.path().c_str(), nullptr, list.addr(), -1), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

}  // namespace
