// Reading sectioned files: listing, one section, one value, every pair,
// and the line-level pieces (header match, pair split, format check).
#include <gtest/gtest.h>

#include <syslog.h>

#include <cstring>
#include <string>
#include <string_view>

#include <vlibc/section.h>

#include "tests/corelib/kv_child.h"
#include "tests/corelib/kv_temp_dir.h"
#include "sandbox/sandbox.h"
#include "tests/corelib/section_fixture.h"

using secttest::Hash;
using secttest::Items;
using secttest::List;
using secttest::Map;

namespace {

using namespace std::string_view_literals;

// Each case passes the full string_view length, so embedded NUL bytes reach the matcher. 1 is a
// match, 0 no match, -1 a bad argument. "[a]b]" matches "a]b" but "[glob]al]" does not match
// "glob": only blanks may follow the "]" that closes the name.
TEST(SectionMatch, HeaderRules) {
  struct Case {
    std::string_view line;
    const char *name;
    int want;
  } cases[] = {
      {"[global]\n", "global", 1},
      {"[global]", "global", 1},
      {"[global]  \t\r\n", "global", 1},  // white space after "]", CRLF
      {"[global]x\n", "global", 0},
      {" [global]\n", "global", 0},  // "[" must be the first character
      {"[ global]\n", "global", 0},
      {"[ global]\n", " global", 1},  // a blank inside names that blank
      {"[Global]\n", "global", 0},    // case-sensitive
      {"[global\n", "global", 0},
      {"[]\n", "", 1},
      {"[a]b]\n", "a]b", 1},
      {"[glob]al]\n", "glob", 0},
      {"[global]\0junk\n"sv, "global", 1},  // a NUL ends what the parser sees
      {"[glo\0bal]\n"sv, "glo", 0},
  };
  for (const auto &c : cases) {
    // The std::string copy keeps embedded NUL bytes, so the trace shows the whole case.
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(VLIBCFileMatchSection(c.line.data(), static_cast<int>(c.line.size()), c.name),
              c.want);
  }
  // The length limits the line: the bytes after it are not part of it.
  EXPECT_EQ(VLIBCFileMatchSection("[global]x", 8, "global"), 1);
  // With length 7 the closing "]" falls outside, as in "[global\n", so there is no match.
  EXPECT_EQ(VLIBCFileMatchSection("[global]", 7, "global"), 0);

  // A null line, a null name and a negative length each give -1. Only the first has its code
  // checked, ERR_BAD_PARAMETER.
  EXPECT_EQ(VLIBCFileMatchSection(nullptr, 0, "a"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileMatchSection("[a]", 3, nullptr), -1);
  EXPECT_EQ(VLIBCFileMatchSection("[a]", -1, "a"), -1);
}

// In every accepted case a %s stands before an "=" and the format ends in a line feed. "%d", no
// "=", an "=" ahead of every %s, or a line feed that is not last all give 0.
TEST(SectionFormat, CheckFormat) {
  struct Case {
    const char *fmt;
    int want;
  } cases[] = {
      {"%s=%s\n", 1},         {"\t%s=\"%s\"\n", 1}, {"%s = %s ;\n", 1}, {"%s%s=%s\n", 1},
      {"%s %s\n", 0},         {"%s=%s", 0},         {"=%s%s\n", 0},     {"%s=\n%s", 0},
      {"%s\n=%s", 0},         {"", 0},              {"%d=%d\n", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fmt);
    // The error is reset each pass, so a 0 code afterwards shows that an accepted format records
    // nothing.
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileCheckFormat(c.fmt), c.want);
    EXPECT_EQ(VLIBCErrGet(), c.want ? 0 : ERR_BAD_FORMAT);
  }
  // A null format is accepted. The write tests pass nullptr and get plain key=value lines.
  EXPECT_EQ(VLIBCFileCheckFormat(nullptr), 1);
}

// The split is at the first "=". Blanks, tabs and CR/LF around the key and the value are trimmed,
// then one pair of quotes is removed, keeping the blanks inside (" x "). "#" gets no special
// treatment. An empty key after trimming or unquoting gives -1, ERR_BAD_PARAMETER and no pushed
// items.
TEST(SectionSepPair, SplitsAtFirstEquals) {
  struct Case {
    const char *line;
    int want;
    const char *key;
    const char *value;
  } cases[] = {
      {"a=b", 0, "a", "b"},
      {"\ta = b \r\n", 0, "a", "b"},
      {"a=b=c", 0, "a", "b=c"},
      {"\"a\"=\"b\"", 0, "a", "b"},
      {"a=\"\"", 0, "a", ""},
      {"a=", 0, "a", ""},
      {"a= \" x \" ", 0, "a", " x "},
      {"#c=d", 0, "#c", "d"},
      {"=b", -1, nullptr, nullptr},
      {"  =b", -1, nullptr, nullptr},
      {"\"\"=b", -1, nullptr, nullptr},
      {"no equals", -1, nullptr, nullptr},
      {"", -1, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Each case gets a fresh list, so the pushed key and value are the only items compared.
    List list;
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCStrSepPair(c.line, list.addr()), c.want);
    if (c.want == 0) {
      EXPECT_EQ(list.items(), (Items{c.key, c.value}));
    } else {
      EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
      EXPECT_TRUE(list.items().empty());
    }
  }
  EXPECT_EQ(VLIBCStrSepPair("a=b", nullptr), -1);
}

class SectionRead : public ::testing::Test {
 protected:
  // Every test writes its files into its own directory. Its entries() count lets tests check that
  // no extra file was left there.
  kvtest::TempDir dir;
};

// Traced through the reads: "top=level" lies before any header, so GetPair sees it but section
// reads do not. "workgroup" appears twice in [global] and the later value wins. Blank and "no
// equals" lines do not split. "[ spaced ]" names " spaced ". "[broken" is no header when listing,
// yet it ends a section when reading. [homes] appears twice, first with CRLF.
constexpr const char *kSample =
    "top=level\n"
    "[global]\n"
    "\tworkgroup=\"WORKGROUP\"\n"
    "\tserver string = Vexa NAS\n"
    "# comment=kept\n"
    "\n"
    "no equals here\n"
    "\tworkgroup=LATER\n"
    "[ spaced ]  \n"
    "\tx=1\n"
    "[homes]\r\n"
    "\tpath=/home\r\n"
    "[broken\n"
    "\tafter=broken\n"
    "[homes]\n"
    "\tpath=/second\n";

TEST_F(SectionRead, EnumListsEveryHeader) {
  auto path = dir.write("smb.conf", kSample);
  List list;
  ASSERT_GE(VLIBCSzListPush(list.addr(), "before"), 0);
  // The return value counts only headers found in this file, 5: the duplicate [homes] is included,
  // "[broken" is not, and the pre-existing "before" is not counted.
  EXPECT_EQ(VLIBCFileEnumSection(path.c_str(), list.addr()), 5);
  EXPECT_EQ(list.items(), (Items{"before", "global", " spaced ", "homes", "homes"}));
}

TEST_F(SectionRead, EnumHeaderLengthLimit) {
  List list;
  // 1022 characters plus a line feed: fits the 1024-byte header buffer.
  std::string ok = "[" + std::string(1020, 'n') + "]\n";
  // 1 + 1020 + 1 characters plus the line feed is 1023 bytes, which leaves the terminating NUL
  // room in 1024.
  auto path = dir.write("ok", ok);
  EXPECT_EQ(VLIBCFileEnumSection(path.c_str(), list.addr()), 1);
  EXPECT_EQ(list.items()[0].size(), 1020u);

  // 1023 characters plus a line feed: too long, -1 without a recorded error.
  std::string bad = "[a]\n[" + std::string(1021, 'n') + "]\n";
  // 1 + 1021 + 1 characters plus the line feed is 1024 bytes, so there is no room for the NUL. The
  // whole call fails even though "[a]" was listed before it.
  path = dir.write("bad", bad);
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileEnumSection(path.c_str(), list.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), 0);

  // Long lines that are not headers do not matter.
  path = dir.write("body", "[a]\nk=" + std::string(100000, 'v') + "\n[b]\n");
  // A fresh list, since list already holds entries from the earlier calls. The 100003-byte body
  // line is not a header and is not limited.
  List l2;
  EXPECT_EQ(VLIBCFileEnumSection(path.c_str(), l2.addr()), 2);
}

TEST_F(SectionRead, GetSectionReadsFirstSectionOnly) {
  auto path = dir.write("smb.conf", kSample);
  Hash h;
  // 3 entries, not 4 lines: the second workgroup replaces the first. Reading stops at "[ spaced
  // ]", so the later [homes] is never reached.
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "global", h.addr()), 3);
  EXPECT_EQ(h.map(), (Map{{"workgroup", "LATER"},
                          {"server string", "Vexa NAS"},
                          {"# comment", "kept"}}));
  // Lines that do not split leave ERR_BAD_PARAMETER although the call succeeds.
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);

  Hash homes;
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "homes", homes.addr()), 1);
  EXPECT_EQ(homes.map(), (Map{{"path", "/home"}}));  // CRLF trimmed, first section only

  Hash spaced;
  // The blanks inside the brackets belong to the name, so "spaced" finds nothing and returns 0
  // without error.
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "spaced", spaced.addr()), 0);
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), " spaced ", spaced.addr()), 1);

  Hash absent;
  // A missing section returns 0, not -1.
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "nothere", absent.addr()), 0);
}

TEST_F(SectionRead, GetSectionStopsAtAnyBracketLine) {
  auto path = dir.write("f", "[a]\nk=1\n[not a header\nj=2\n");
  Hash h;
  // "[not a header" is no valid header, but any line starting with "[" still ends the section, so
  // j=2 is not read.
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "a", h.addr()), 1);
  EXPECT_EQ(h.map(), (Map{{"k", "1"}}));
}

TEST_F(SectionRead, GetSectionCountsEntriesHeldBefore) {
  auto path = dir.write("f", "[a]\nk=new\n");
  Hash h{{"k", "old"}, {"other", "x"}};
  // The result counts every entry held afterwards, 2: "other" was already there, and "k" is
  // replaced rather than added.
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "a", h.addr()), 2);
  EXPECT_EQ(h.map(), (Map{{"k", "new"}, {"other", "x"}}));
}

TEST_F(SectionRead, GetSectionGrowsTheHash) {
  std::string text = "[big]\n";
  // 300 keys with 50-byte values go well past the 1024 given at allocation. Reading the last key
  // checks that no entry was lost while the hash grew.
  for (int i = 0; i < 300; ++i)
    text += "\tkey" + std::to_string(i) + "=" + std::string(50, 'v') + "\n";
  auto path = dir.write("f", text);
  Hash h;
  EXPECT_EQ(VLIBCFileGetSection(path.c_str(), "big", h.addr()), 300);
  EXPECT_EQ(h.map().at("key299"), std::string(50, 'v'));
}

TEST_F(SectionRead, Failures) {
  Hash h;
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileGetSection(dir.file("missing").c_str(), "a", h.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  // A directory fails like a missing file, with ERR_FILE_OPEN.
  EXPECT_EQ(VLIBCFileGetSection(dir.path().c_str(), "a", h.addr()), -1);  // a directory
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileGetSection(nullptr, "a", h.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileGetSection("x", nullptr, h.addr()), -1);
  EXPECT_EQ(VLIBCFileGetSection("x", "a", nullptr), -1);

  List l;
  EXPECT_EQ(VLIBCFileEnumSection(dir.file("missing").c_str(), l.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileEnumSection(dir.path().c_str(), l.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileGetPair(dir.file("missing").c_str(), h.addr()), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
}

TEST_F(SectionRead, EmptyAndUnreadableFiles) {
  auto empty = dir.write("empty", "");
  Hash h;
  List l;
  // On an empty file the readers return 0 (nothing found), while the value lookup returns -1 with
  // ERR_SECTION_NOT_FOUND.
  EXPECT_EQ(VLIBCFileGetSection(empty.c_str(), "a", h.addr()), 0);
  EXPECT_EQ(VLIBCFileEnumSection(empty.c_str(), l.addr()), 0);
  EXPECT_EQ(VLIBCFileGetPair(empty.c_str(), h.addr()), 0);
  char buf[8];
  EXPECT_EQ(VLIBCFileGetSectionValue(empty.c_str(), "a", "k", buf, sizeof buf), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_SECTION_NOT_FOUND);

  // Root reads every file: the unreadable case runs as nobody.
  const std::string text = "[a]\nk=v\n";
  auto secret = dir.write("secret", text, 0600);
  // The directory is opened to everyone, so the write calls below could create files beside
  // "secret". The entry count at the end checks that they created none.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // Each failed step returns its own code, 1 to 9, so the parent's rc shows which check broke.
  int rc = kvtest::in_child({.as_nobody = true}, [&] {
    Hash hh;
    List ll;
    Hash add{{"b", "2"}};
    char b[8];
    if (VLIBCFileGetSection(secret.c_str(), "a", hh.addr()) != -1) return 1;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 2;
    if (VLIBCFileEnumSection(secret.c_str(), ll.addr()) != -1) return 3;
    if (VLIBCFileGetSectionValue(secret.c_str(), "a", "k", b, sizeof b) != -1) return 4;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 5;
    // The writing calls also fail at opening the unreadable file, with ERR_FILE_OPEN, and leave
    // its text unchanged.
    if (VLIBCFileSetSection(secret.c_str(), "a", nullptr, add.get(), nullptr) != -1) return 6;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 7;
    if (VLIBCFileAddSection(secret.c_str(), "b", add.get(), nullptr) != -1) return 8;
    return VLIBCErrGet() == ERR_FILE_OPEN ? 0 : 9;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(secret), text);
  // Two entries, "empty" and "secret": the failed writes left no other file.
  EXPECT_EQ(dir.entries(), 2u);
}

TEST_F(SectionRead, GetSectionValue) {
  auto path = dir.write("f",
                        "[vexasms]\n"
                        "\tpasswd=\"0123456789\"\n"
                        "\tempty=\"\"\n"
                        "[none]\n"
                        "[comments]\n"
                        "only comments\n");
  char buf[64];
  // The surrounding quotes are removed from the stored value.
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "vexasms", "passwd", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "0123456789");

  char small[4] = {'x', 'x', 'x', 'x'};
  // 4 bytes hold three characters plus the NUL, so "012" is returned with success and no error.
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "vexasms", "passwd", small, 4), 0);
  EXPECT_STREQ(small, "012");  // cut silently

  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "vexasms", "empty", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  // A missing key in a found section gives ERR_NOT_FOUND. A section that is absent, empty, or has
  // no line that splits gives ERR_SECTION_NOT_FOUND, so a section without entries counts as not
  // found.
  struct Case {
    const char *section;
    const char *key;
    int code;
  } fails[] = {
      {"vexasms", "nokey", ERR_NOT_FOUND},
      {"none", "passwd", ERR_SECTION_NOT_FOUND},      // empty section
      {"comments", "x", ERR_SECTION_NOT_FOUND},       // no entry that splits
      {"absent", "passwd", ERR_SECTION_NOT_FOUND},
  };
  for (const auto &c : fails) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), c.section, c.key, buf, sizeof buf), -1);
    EXPECT_EQ(VLIBCErrGet(), c.code);
  }
  // A missing file keeps the code of the failed open.
  EXPECT_EQ(VLIBCFileGetSectionValue(dir.file("missing").c_str(), "a", "b", buf, sizeof buf), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
}

TEST_F(SectionRead, GetPairReadsEveryNonCommentPair) {
  auto path = dir.write("f",
                        "a=1\n"
                        "#b=2\n"
                        ";c=3\n"
                        " #d=4\n"
                        "[sec]\n"
                        "\ta=5\n"
                        "[x=y]\n"
                        "junk\n");
  Hash h;
  // Headers are ignored and every splitting line counts. Lines starting with "#" or ";" are
  // skipped, but " #d" with a leading blank becomes key "#d". "a=5" replaces "a=1", and "[x=y]"
  // splits at its "=". Result: 3 entries.
  EXPECT_EQ(VLIBCFileGetPair(path.c_str(), h.addr()), 3);
  EXPECT_EQ(h.map(), (Map{{"a", "5"}, {"#d", "4"}, {"[x", "y]"}}));
}

TEST(SectionArgs, LoggedChecksOfGetAndSetSectionValue) {
  vtest::Sandbox sb;
  // Entering the sandbox lets the test capture what the calls send to syslog.
  sb.enter();
  char buf[8];
  struct Case {
    // The lambdas capture nothing, so they convert to this function pointer.
    int (*call)(char *);
    const char *cond;
    const char *arg;
  } cases[] = {
      {[](char *b) { return VLIBCFileGetSectionValue(nullptr, "s", "k", b, 8); },
       "((void *)0) != szFile", "0"},
      {[](char *b) { return VLIBCFileGetSectionValue("f", nullptr, "k", b, 8); },
       "((void *)0) != szSection", "0"},
      {[](char *b) { return VLIBCFileGetSectionValue("f", "s", nullptr, b, 8); },
       "((void *)0) != szKey", "0"},
      {[](char *) { return VLIBCFileGetSectionValue("f", "s", "k", nullptr, 8); },
       "((void *)0) != szValue", "0"},
      {[](char *b) { return VLIBCFileGetSectionValue("f", "s", "k", b, 0); }, "0 < cbValue", "0"},
      {[](char *b) { return VLIBCFileGetSectionValue("f", "s", "k", b, -5); }, "0 < cbValue",
       "-5"},
      {[](char *) { return VLIBCFileSetSectionValue(nullptr, "s", "k", "v", "%s=%s\n"); },
       "((void *)0) != szFile", "0"},
      {[](char *) { return VLIBCFileSetSectionValue("f", nullptr, "k", "v", "%s=%s\n"); },
       "((void *)0) != szSection", "0"},
      {[](char *) { return VLIBCFileSetSectionValue("f", "s", nullptr, "v", "%s=%s\n"); },
       "((void *)0) != szKey", "0"},
      {[](char *) { return VLIBCFileSetSectionValue("f", "s", "k", nullptr, "%s=%s\n"); },
       "((void *)0) != szValue", "0"},
      {[](char *) { return VLIBCFileSetSectionValue("f", "s", "k", "v", nullptr); },
       "NULL != szFormat", "0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cond);
    // The log is cleared per case, so exactly one LOG_ERR line must come from that call.
    sb.clear_syslog();
    EXPECT_EQ(c.call(buf), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    auto lines = sb.syslog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_ERR);
    // The expected text uses the file and line that the error state recorded, so it holds wherever
    // the check sits.
    const std::string want = std::string(VLIBCErrGetFile()) + ":" +
                             std::to_string(VLIBCErrGetLine()) + " Invaild Argument (" + c.cond +
                             ")=[" + c.arg + "]";
    EXPECT_EQ(lines[0].text, want);
  }
}

}  // namespace
