// Writing a whole file anew: content, owner, group and mode of the new file,
// and what stands at the name beforehand (links, planted files).
#include "corelib/internal/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include <vlibc/error.h>

#include "sandbox/read_file.h"
#include "sandbox/sandbox.h"

namespace {

constexpr uid_t kOther = 65534;

// What stands at the name before the replacement, and what the new file gets.
struct ReplaceCase {
  const char *name;
  const char *path;
  void (*plant)(vtest::Sandbox &sb, const char *path);
  bool keeps_owner_and_mode;  // false: root, root's group and the mode given (0640)
  uid_t uid = 0;              // with keeps_owner_and_mode
  mode_t mode = 0;
  friend void PrintTo(const ReplaceCase &c, std::ostream *os) { *os << c.name; }
};

void file_of(vtest::Sandbox &sb, const char *path, uid_t uid, mode_t mode) {
  sb.write(path, "old\n", mode);
  ASSERT_EQ(::chown(sb.host_path(path).c_str(), uid, uid), 0);
  ASSERT_EQ(::chmod(sb.host_path(path).c_str(), mode), 0);
}

const ReplaceCase kCases[] = {
    {"NoFile", "/etc/new.conf", [](vtest::Sandbox &, const char *) {}, false},
    {"OwnFile", "/etc/own.conf",
     [](vtest::Sandbox &sb, const char *p) { file_of(sb, p, 0, 0600); }, true, 0, 0600},
    {"SetIdBitsKept", "/etc/setid.conf",
     [](vtest::Sandbox &sb, const char *p) { file_of(sb, p, 0, 04755); }, true, 0, 04755},
    // Only root can have put another user's file in /etc: its owner stays.
    {"OtherUsersFileInEtc", "/etc/other.conf",
     [](vtest::Sandbox &sb, const char *p) { file_of(sb, p, kOther, 0664); }, true, kOther, 0664},
    {"OwnFileInTmp", "/tmp/own",
     [](vtest::Sandbox &sb, const char *p) { file_of(sb, p, 0, 0666); }, true, 0, 0666},
    // Anyone may have planted it in /tmp: it would own root's file.
    {"OtherUsersFileInTmp", "/tmp/planted",
     [](vtest::Sandbox &sb, const char *p) { file_of(sb, p, kOther, 0666); }, false},
    {"LinkInTmp", "/tmp/link",
     [](vtest::Sandbox &sb, const char *p) { sb.symlink("/etc/precious", p); }, false},
    {"DanglingLinkInTmp", "/tmp/dangling",
     [](vtest::Sandbox &sb, const char *p) { sb.symlink("/etc/created", p); }, false},
    // Not even in /etc is the metadata taken through a link.
    {"LinkInEtc", "/etc/link.conf",
     [](vtest::Sandbox &sb, const char *p) { sb.symlink("/etc/precious", p); }, false},
    {"Fifo", "/tmp/fifo",
     [](vtest::Sandbox &sb, const char *p) {
       ASSERT_EQ(::mkfifo(sb.host_path(p).c_str(), 0666), 0);
     },
     false},
};

class ReplaceFile : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFile, OwnerGroupAndMode) {
  const ReplaceCase &c = GetParam();
  vtest::Sandbox sb;
  sb.write("/etc/precious", "keep\n", 0600);
  ASSERT_EQ(::chown(sb.host_path("/etc/precious").c_str(), kOther, kOther), 0);
  c.plant(sb, c.path);
  sb.enter();
  ASSERT_EQ(::chmod("/tmp", 01777), 0);
  ASSERT_EQ(::chmod("/etc", 0755), 0);

  ASSERT_TRUE(vexa::replace_file(c.path, {"new ", "content\n"}, 0640));
  EXPECT_EQ(vtest::read_file(c.path), "new content\n");
  struct stat st {};
  ASSERT_EQ(::lstat(c.path, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  if (c.keeps_owner_and_mode) {
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.uid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  } else {
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_gid, ::getegid());
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // Nothing was written, created or changed through a link.
  EXPECT_EQ(vtest::read_file("/etc/precious"), "keep\n");
  ASSERT_EQ(::stat("/etc/precious", &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(::access("/etc/created", F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, ReplaceFile, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A set-user-ID program (real user someone else, effective user root) makes
// its new files root's: the real user would otherwise own a file in /etc.
TEST(ReplaceFileOwner, NewFileBelongsToTheEffectiveUser) {
  vtest::Sandbox sb;
  sb.enter();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setresgid(kOther, 0, 0) != 0 || ::setresuid(kOther, 0, 0) != 0) ::_exit(2);
    if (::getuid() != kOther || ::geteuid() != 0) ::_exit(3);
    ::_exit(vexa::replace_file("/etc/setuid.conf", "x\n", 0644) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(::stat("/etc/setuid.conf", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
}

// A failure is recorded with the caller's source unit, and the name keeps
// what stood there.
TEST(ReplaceFileFailure, DirectoryAtTheNameStays) {
  vtest::Sandbox sb;
  sb.mkdir("/etc/dir.conf");
  sb.write("/etc/dir.conf/inside", "keep\n");
  sb.enter();
  VLIBCErrSet(0);
  EXPECT_FALSE(vexa::replace_file("/etc/dir.conf", "x\n", 0644));
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_RENAME);
  EXPECT_STREQ(VLIBCErrGetFile(), "replace_file_test.cpp");
  EXPECT_EQ(vtest::read_file("/etc/dir.conf/inside"), "keep\n");
  struct stat st {};
  ASSERT_EQ(::lstat("/etc/dir.conf", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
