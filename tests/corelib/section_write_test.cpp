// Changing sectioned files: replace, rename, remove, set one value, append,
// and writing a hash; byte-exact results and untouched files on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <vlibc/section.h>

#include "tests/corelib/kv_child.h"
#include "tests/corelib/kv_temp_dir.h"
#include "tests/corelib/section_fixture.h"

using secttest::Hash;
using secttest::Map;

namespace {

using namespace std::string_view_literals;

// Single-letter keys sit in the slots of their letter code modulo 31, so
// "a", "b", "c" are written in that order whatever the insertion order.
class SectionWrite : public ::testing::Test {
 protected:
  // Each test gets its own directory. entries() counts files, so a value of 1 shows that no
  // temporary file was left next to "f".
  kvtest::TempDir dir;
};

TEST_F(SectionWrite, SetSectionReplacesBodyKeepsComments) {
  auto path = dir.write("f",
                        "# head\n"
                        "[one]\n"
                        "\told=1\n"
                        "# kept comment\n"
                        "\n"
                        "no equals\n"
                        "[not a header\n"
                        "; kept too\n"
                        "[two]  \n"
                        "\tz=9\n");
  Hash h{{"c", "3"}, {"a", "1"}, {"b", "2"}};
  // Traced: the hash entries go right after [one] in slot order a, b, c. "old=1", the blank line,
  // "no equals" and "[not a header" are dropped. The "#" and ";" lines stay, after the new
  // entries. [two] is copied as it was.
  EXPECT_EQ(VLIBCFileSetSection(path.c_str(), "one", nullptr, h.get(), "\t%s=\"%s\"\n"), 1);
  EXPECT_EQ(vtest::read_file(path),
            "# head\n"
            "[one]\n"
            "\ta=\"1\"\n"
            "\tb=\"2\"\n"
            "\tc=\"3\"\n"
            "# kept comment\n"
            "; kept too\n"
            "[two]  \n"
            "\tz=9\n");
  EXPECT_EQ(h.map(), (Map{{"a", "1"}, {"b", "2"}, {"c", "3"}}));  // only read
}

TEST_F(SectionWrite, SetSectionRenamesAndRewritesDuplicates) {
  auto path = dir.write("f", "[old]\r\nx=1\n[mid]\nm=1\n[old]\ny=2");
  Hash h{{"a", "1"}};
  // Both [old] headers are renamed and both bodies replaced. The CRLF header becomes "[new]\n",
  // and a final line feed is added. The result is 1 even with two sections rewritten.
  EXPECT_EQ(VLIBCFileSetSection(path.c_str(), "old", "new", h.get(), nullptr), 1);
  EXPECT_EQ(vtest::read_file(path), "[new]\na=1\n[mid]\nm=1\n[new]\na=1\n");
}

TEST_F(SectionWrite, SetSectionAbsentLeavesContent) {
  const std::string text = "[a]\nk=v\n# c\n[b]\nj=w";
  auto path = dir.write("f", text, 0640);
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
  Hash h{{"a", "1"}};
  // An absent section gives 0 and ERR_NOT_FOUND. Content, owner, group and the setgid bit all stay
  // as set, so the file is not rewritten.
  EXPECT_EQ(VLIBCFileSetSection(path.c_str(), "zzz", nullptr, h.get(), nullptr), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(vtest::read_file(path), text);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(dir.entries(), 1u);  // no temporary file left
}

TEST_F(SectionWrite, SetSectionKeepsOwnerAndMode) {
  auto path = dir.write("f", "[a]\nk=v\n", 0600);
  // The chown to 42:43 needs root. The rewritten file still carries that owner, group and mode
  // 0600.
  ASSERT_EQ(::chown(path.c_str(), 42, 43), 0);
  Hash h{{"b", "2"}};
  EXPECT_EQ(VLIBCFileSetSection(path.c_str(), "a", nullptr, h.get(), nullptr), 1);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 42u);
  EXPECT_EQ(st.st_gid, 43u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(vtest::read_file(path), "[a]\nb=2\n");
}

TEST_F(SectionWrite, SetSectionFailuresLeaveFileUntouched) {
  const std::string text = "[a]\nk=v\n";
  auto path = dir.write("f", text);
  Hash h{{"b", "2"}};
  struct Case {
    const char *name;
    const char *file;
    const VLIBSZHASH *hash;
    const char *fmt;
    int code;
  } cases[] = {
      {"no hash", path.c_str(), nullptr, nullptr, ERR_BAD_PARAMETER},
      {"format without =", path.c_str(), h.get(), "%s %s\n", ERR_BAD_PARAMETER},
      {"format without line feed", path.c_str(), h.get(), "%s=%s", ERR_BAD_PARAMETER},
      {"no path", nullptr, h.get(), nullptr, ERR_BAD_PARAMETER},
      {"directory", dir.path().c_str(), h.get(), nullptr, ERR_FILE_OPEN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case fails with its code, while the text and the single directory entry stay the same.
    EXPECT_EQ(VLIBCFileSetSection(c.file, "a", nullptr, c.hash, c.fmt), -1);
    EXPECT_EQ(VLIBCErrGet(), c.code);
    EXPECT_EQ(vtest::read_file(path), text);
    EXPECT_EQ(dir.entries(), 1u);
  }
  // A missing file is a failure, not a creation.
  EXPECT_EQ(VLIBCFileSetSection(dir.file("missing").c_str(), "a", nullptr, h.get(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST_F(SectionWrite, SetSectionInReadOnlyDirectoryFails) {
  const std::string text = "[a]\nk=v\n";
  auto path = dir.write("f", text, 0666);
  // "f" is 0666, so nobody could write it in place. The failure comes from the directory: a
  // rewrite needs to create a file beside it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // nobody may read, not create
  int rc = kvtest::in_child({.as_nobody = true}, [&] {
    Hash h{{"b", "2"}};
    if (VLIBCFileSetSection(path.c_str(), "a", nullptr, h.get(), nullptr) != -1) return 1;
    if (VLIBCErrGet() != ERR_FILE_OPEN) return 2;
    if (VLIBCFileRemoveSection(path.c_str(), "a") != -1) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(path), text);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST_F(SectionWrite, RemoveSection) {
  auto path = dir.write("f", "top=1\n[a]\nk=v\n# about a\n[b]\nj=w\n[a]\nk=2\n");
  // Both [a] sections and their key lines go, but "# about a" stays. Returns 1, then 0 with
  // ERR_NOT_FOUND once none are left.
  EXPECT_EQ(VLIBCFileRemoveSection(path.c_str(), "a"), 1);
  EXPECT_EQ(vtest::read_file(path), "top=1\n# about a\n[b]\nj=w\n");
  EXPECT_EQ(VLIBCFileRemoveSection(path.c_str(), "a"), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
  EXPECT_EQ(vtest::read_file(path), "top=1\n# about a\n[b]\nj=w\n");
  EXPECT_EQ(VLIBCFileRemoveSection(dir.file("missing").c_str(), "a"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileRemoveSection(path.c_str(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

TEST_F(SectionWrite, SetSectionValue) {
  auto path = dir.write("f",
                        "[vexasms]\n"
                        "\tc=3\n"
                        "\ta=\"1\"\n"
                        "# note\n"
                        "[empty]\n"
                        "[other]\n"
                        "\tb=x\n");
  // The section is read, "b" is set, and the whole body is written back with the format in slot
  // order. The leading tabs are lost, the inner quotes are written unescaped, and "# note" stays.
  EXPECT_EQ(VLIBCFileSetSectionValue(path.c_str(), "vexasms", "b", "new \"v\"", "%s=\"%s\"\n"), 0);
  // Every entry is written again with the format, in slot order.
  EXPECT_EQ(vtest::read_file(path),
            "[vexasms]\n"
            "a=\"1\"\n"
            "b=\"new \"v\"\"\n"
            "c=\"3\"\n"
            "# note\n"
            "[empty]\n"
            "[other]\n"
            "\tb=x\n");
  char buf[32];
  // Reading removes only the outer quote pair, so the inner quotes come back.
  EXPECT_EQ(VLIBCFileGetSectionValue(path.c_str(), "vexasms", "b", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "new \"v\"");

  const std::string before = vtest::read_file(path);
  // An existing section without entries, or an absent one: -1, the state as
  // the reading left it, nothing changed.
  for (const char *section : {"empty", "absent"}) {
    SCOPED_TRACE(section);
    VLIBCErrSetEx(ERR_GENERAL, "marker.cpp", 7);
    EXPECT_EQ(VLIBCFileSetSectionValue(path.c_str(), section, "k", "v", "%s=%s\n"), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);
    EXPECT_EQ(VLIBCErrGetLine(), 7);
    EXPECT_EQ(vtest::read_file(path), before);
  }
  // A format with no "=" fails with ERR_BAD_PARAMETER before the file changes.
  EXPECT_EQ(VLIBCFileSetSectionValue(path.c_str(), "vexasms", "k", "v", "%s-%s\n"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(vtest::read_file(path), before);
  EXPECT_EQ(VLIBCFileSetSectionValue(dir.file("missing").c_str(), "s", "k", "v", "%s=%s\n"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
}

// The new section is appended after the last line. A missing or empty file gets a leading line
// feed, a file without a final line feed gets one, and CRLF text is copied while the new lines use
// LF. An existing header, even "[new]  \r", gives 0 and no change. NUL bytes survive.
TEST_F(SectionWrite, AddSection) {
  struct Case {
    const char *name;
    std::string_view before;  // npos-free text; "\x01" marks a missing file
    int want;
    std::string_view after;
  } cases[] = {
      {"missing file", "\x01", 1, "\n[new]\na=1\nb=2\n"},
      {"empty file", "", 1, "\n[new]\na=1\nb=2\n"},
      {"ends with line feed", "[x]\nk=v\n", 1, "[x]\nk=v\n[new]\na=1\nb=2\n"},
      {"no final line feed", "[x]\nk=v", 1, "[x]\nk=v\n[new]\na=1\nb=2\n"},
      {"CRLF", "[x]\r\nk=v\r\n", 1, "[x]\r\nk=v\r\n[new]\na=1\nb=2\n"},
      {"exists", "[x]\n[new]  \r\nold=1", 0, "[x]\n[new]  \r\nold=1"},
      {"NUL bytes kept", "[x]\nk=\0v\n"sv, 1, "[x]\nk=\0v\n[new]\na=1\nb=2\n"sv},
  };
  Hash h{{"b", "2"}, {"a", "1"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    // For the missing-file case nothing is written, so the path does not exist.
    if (c.before != "\x01") dir.write(c.name, c.before);
    EXPECT_EQ(VLIBCFileAddSection(path.c_str(), "new", h.get(), nullptr), c.want);
    EXPECT_EQ(vtest::read_file(path), c.after);
  }
}

TEST_F(SectionWrite, AddSectionFailures) {
  const std::string text = "[x]\nk=v";
  auto path = dir.write("f", text);
  Hash h{{"a", "1"}};
  // An unusable format is found before anything is written.
  EXPECT_EQ(VLIBCFileAddSection(path.c_str(), "new", h.get(), "%s %s\n"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(vtest::read_file(path), text);
  EXPECT_EQ(VLIBCFileAddSection(path.c_str(), "new", nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCFileAddSection(dir.path().c_str(), "new", h.get(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  // A path inside a missing directory cannot be created, which is ERR_FILE_OPEN too.
  EXPECT_EQ(VLIBCFileAddSection(dir.file("no/such/dir").c_str(), "new", h.get(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);

  // A write that fails half-way (file size limit) is cut back.
  int rc = kvtest::in_child({.file_size_limit = static_cast<long>(text.size()) + 3}, [&] {
    if (VLIBCFileAddSection(path.c_str(), "new", h.get(), nullptr) != -1) return 1;
    return VLIBCErrGet() == ERR_FILE_WRITE ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(vtest::read_file(path), text);
}

TEST_F(SectionWrite, Hash2File) {
  Hash h{{"b", "2"}, {"a", "1"}};
  struct Case {
    const char *section;
    bool with_hash;
    const char *fmt;
    int want;
    const char *out;
  } cases[] = {
      {"s", true, nullptr, 0, "[s]\na=1\nb=2\n"},
      {nullptr, true, "\t%s=\"%s\"\n", 0, "\ta=\"1\"\n\tb=\"2\"\n"},
      {"s", false, nullptr, 0, "[s]\n"},
      {"s", true, "%s = %s # 100%% sure\n", 0, "[s]\na = 1 # 100% sure\nb = 2 # 100% sure\n"},
      {"s", true, "%s %s\n", -1, ""},
      {"s", true, "%s=%d\n", -1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fmt ? c.fmt : "null");
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCSzHash2File(fp, c.section, c.with_hash ? h.get() : nullptr, c.fmt), c.want);
    EXPECT_EQ(VLIBCErrGet(), c.want ? ERR_BAD_PARAMETER : 0);
    // The stream is rewound so that what was written can be read back from the start.
    std::rewind(fp);
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    EXPECT_EQ(std::string(buf, n), c.out);
    std::fclose(fp);
  }
  // A null stream gives -1 with ERR_BAD_PARAMETER.
  EXPECT_EQ(VLIBCSzHash2File(nullptr, "s", h.get(), nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// Rewriting one section copies every other line byte for byte, whatever it holds.
TEST_F(SectionWrite, RewriteKeepsOtherLinesByteForByte) {
  // Each long line is 2 + 200000 + 1 = 200003 bytes.
  const std::string long_line = "k=" + std::string(200000, 'L') + "\n";
  struct Case {
    const char *name;
    std::string before, after;  // around the target section
  } cases[] = {
      {"CRLF", "a=1\r\n[p]\r\nq=\"x=y\"\r\n", "[z]\r\nz=1\r\n"},
      {"no final line feed", "", "[z]\nz=1"},
      {"NUL bytes", std::string("n=\0x\n[p]\n\0\n"sv), std::string("[z]\nv=\0\n"sv)},
      {"long lines", long_line + "[p]\n" + long_line, "[z]\n" + long_line},
      {"quotes and equals", "\"k\"=\"v=w\"\n[p]\n==\n", "[z]\n  \"a\" = \"b = c\"  \n"},
      {"UTF-8 BOM", "\xEF\xBB\xBFtop=1\n", "[z]\nü=ö\n"},
      {"broken headers", "[p\n]\n", "[z]\n[z\nk=v\n"},
  };
  Hash h{{"a", "1"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Every file is the case's text, then "[t]\nold=1\n", then more text. Only "old=1" may become
    // "a=1". Unlike inside a rewritten section, the broken "[" lines outside it are copied.
    auto path = dir.write(c.name, c.before + "[t]\nold=1\n" + c.after);
    EXPECT_EQ(VLIBCFileSetSection(path.c_str(), "t", nullptr, h.get(), nullptr), 1);
    EXPECT_EQ(vtest::read_file(path), c.before + "[t]\na=1\n" + c.after);
  }
}

}  // namespace
