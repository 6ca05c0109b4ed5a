/*
 * Tests the file helpers on regular files, directories, symlinks and bad arguments inside a
 * sandbox prepared by the FileUtil fixture. The fixture writes a config file, a directory and
 * three links before entering the sandbox: one to the file, one to a missing path and one to the
 * directory. Every test therefore starts from the same tree. Most cases check the return value and
 * also whether the global error state or the captured syslog changed. Some helpers report failure
 * only by their result, while others also log or set ERR_BAD_PARAMETER.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <vlibc/error.h>
#include <vlibc/file_util.h>

#include "sandbox/sandbox.h"

namespace {

class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.write("/etc/file.conf", "a=1\n");
    sb_.mkdir("/volume1/dir");
    sb_.symlink("/etc/file.conf", "/etc/link");
    // The missing target here is the path that the touch test later expects to be created through
    // this link.
    sb_.symlink("/etc/missing", "/etc/dangling");
    sb_.symlink("/volume1/dir", "/etc/dirlink");
    sb_.enter();
  }
  vtest::Sandbox sb_;
};

TEST_F(FileUtil, IsRegularAndCheckDir) {
  // Both checks follow links: a link to a file counts as regular and a link to a directory as a
  // directory. A dangling link, a device and a missing path are neither, and none of these cases
  // may change the error state.
  struct Case {
    const char *path;
    int regular, dir;
  } cases[] = {
      {"/etc/file.conf", 1, 0}, {"/etc/link", 1, 0},      {"/etc/dangling", 0, 0},
      {"/etc/missing", 0, 0},   {"/volume1/dir", 0, 1},   {"/etc/dirlink", 0, 1},
      {"/dev/null", 0, 0},      {"/volume1/dir/", 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileIsRegular(c.path), c.regular);
    EXPECT_EQ(VLIBCFileCheckDir(c.path), c.dir);
    EXPECT_EQ(VLIBCErrGet(), 0);
  }
  EXPECT_EQ(VLIBCFileIsRegular(nullptr), 0);
  EXPECT_TRUE(sb_.syslog().empty());

  // The root, an empty path and relative paths are rejected with ERR_BAD_PARAMETER and one LOG_ERR
  // line, unlike a missing absolute path, which returns 0 silently.
  for (const char *bad : {"/", "", "etc", "x"}) {
    SCOPED_TRACE(bad);
    sb_.clear_syslog();
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileCheckDir(bad), 0);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    // The logged line ends with the code and the file:line that VLIBCErrGetLine reports, so the
    // suffix is rebuilt here rather than fixed.
    const std::string where = "file_check_dir.cpp:" + std::to_string(VLIBCErrGetLine());
    auto lines = sb_.syslog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_ERR);
    const std::string tail = " Parameters error. [0x0D00 " + where + "]";
    EXPECT_EQ(lines[0].text.rfind("file_check_dir.cpp:", 0), 0u) << lines[0].text;
    ASSERT_GT(lines[0].text.size(), tail.size());
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - tail.size()), tail);
  }
  EXPECT_EQ(VLIBCFileCheckDir(nullptr), 0);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

TEST_F(FileUtil, TouchCreatesOnlyWhatIsMissing) {
  // Backdates the file so the test can show that touching an existing file keeps both its
  // timestamp and its content.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "/etc/file.conf", old, 0), 0);
  EXPECT_EQ(VLIBCFileTouch("/etc/file.conf"), 0);
  struct stat st{};
  ASSERT_EQ(::stat("/etc/file.conf", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(sb_.read("/etc/file.conf"), "a=1\n");

  EXPECT_EQ(VLIBCFileTouch("/volume1/new"), 0);
  EXPECT_EQ(sb_.read("/volume1/new"), "");
  // The dangling link is followed, so its missing target /etc/missing is created.
  EXPECT_EQ(VLIBCFileTouch("/etc/dangling"), 0);  // creates the link's target
  EXPECT_TRUE(sb_.exists("/etc/missing"));
  EXPECT_TRUE(sb_.syslog().empty());

  // Failures are logged but keep the error state.
  VLIBCErrSet(0);
  // A directory and a path under a missing directory both fail with one log line naming the path
  // and errno, yet the error state stays 0.
  for (const char *path : {"/volume1/dir", "/no/such/dir/file"}) {
    SCOPED_TRACE(path);
    sb_.clear_syslog();
    EXPECT_EQ(VLIBCFileTouch(path), -1);
    auto lines = sb_.syslog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.rfind("file_touch.cpp:", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find(std::string(" file exist: ") + path + ", errno="),
              std::string::npos) << lines[0].text;
  }
  EXPECT_EQ(VLIBCErrGet(), 0);

  sb_.clear_syslog();
  // Only the null argument sets ERR_BAD_PARAMETER, logged as a bad-parameter line.
  EXPECT_EQ(VLIBCFileTouch(nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  auto lines = sb_.syslog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.find("file_touch.cpp:"), 0u);
  EXPECT_NE(lines[0].text.find(" Bad parameters"), std::string::npos);
}

TEST_F(FileUtil, RemoveRenameUnlink) {
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileRename("/etc/file.conf", "/etc/file.new"), 0);
  EXPECT_EQ(sb_.read("/etc/file.new"), "a=1\n");
  // This failure leaves errno from the system call, ENOENT for the already moved source, and none
  // of these calls set the library error state.
  EXPECT_EQ(VLIBCFileRename("/etc/file.conf", "/etc/x"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(VLIBCFileUnlink("/volume1/dir"), -1);  // unlink does not remove directories
  EXPECT_EQ(VLIBCFileRemove("/volume1/dir"), 0);   // remove does
  EXPECT_FALSE(sb_.exists("/volume1/dir"));
  // Removing the link leaves the file it pointed to in place.
  EXPECT_EQ(VLIBCFileUnlink("/etc/link"), 0);
  EXPECT_TRUE(sb_.exists("/etc/file.new"));
  EXPECT_EQ(VLIBCFileRemove("/etc/missing"), -1);
  EXPECT_EQ(VLIBCFileUnlink(nullptr), -1);
  EXPECT_EQ(VLIBCFileRename(nullptr, "/etc/x"), -1);
  EXPECT_EQ(VLIBCErrGet(), 0);
}

TEST_F(FileUtil, TempfileOpen) {
  // The trailing Xs are replaced in place with the chosen name, and the file is created with mode
  // 0600.
  char tmpl[] = "/tmp/vexa.XXXXXX";
  FILE *f = VLIBCFileTempfileOpen(tmpl);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(std::string(tmpl), "/tmp/vexa.XXXXXX");
  EXPECT_EQ(std::strncmp(tmpl, "/tmp/vexa.", 10), 0);
  std::fputs("data", f);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(sb_.read(tmpl), "data");
  struct stat st{};
  ASSERT_EQ(::stat(tmpl, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Five Xs or a missing directory give ERR_FILE_OPEN; null gives ERR_BAD_PARAMETER.
  char no_x[] = "/tmp/vexa.XXXXX";
  char no_dir[] = "/no/dir/vexa.XXXXXX";
  for (char *bad : {no_x, no_dir}) {
    SCOPED_TRACE(bad);
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileTempfileOpen(bad), nullptr);
    EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  }
  EXPECT_EQ(VLIBCFileTempfileOpen(nullptr), nullptr);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

TEST_F(FileUtil, TmpNameCountsCalls) {
  // A name is the prefix, the pid, a dash and a counter that grows by one per call, so later names
  // are predicted from the first counter n.
  const std::string pid = std::to_string(::getpid());
  char a[64], b[64];
  ASSERT_EQ(VLIBCFileTmpName("/tmp/upd.", a, sizeof a), 0);
  ASSERT_EQ(VLIBCFileTmpName("/tmp/upd.", b, sizeof b), 0);
  const std::string first = a, second = b;
  ASSERT_EQ(first.rfind("/tmp/upd." + pid + "-", 0), 0u) << first;
  const int n = std::stoi(first.substr(first.rfind('-') + 1));
  EXPECT_EQ(second, "/tmp/upd." + pid + "-" + std::to_string(n + 1));

  // Exactly fitting, one byte short (cleared), and bad arguments.
  const std::string next = "p" + pid + "-" + std::to_string(n + 2);
  char fit[64];
  // A size of exactly length plus one fits; with pid 1234 and counter 7, "p1234-7" needs 8 bytes.
  EXPECT_EQ(VLIBCFileTmpName("p", fit, static_cast<int>(next.size() + 1)), 0);
  EXPECT_EQ(std::string(fit), next);
  char shorter[64];
  std::memset(shorter, 'z', sizeof shorter);
  const std::string after = "p" + pid + "-" + std::to_string(n + 3);
  // One byte short fails and zeroes exactly the size bytes it was given, leaving the next byte
  // untouched.
  EXPECT_EQ(VLIBCFileTmpName("p", shorter, static_cast<int>(after.size())), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(std::string(shorter, after.size()), std::string(after.size(), '\0'));
  EXPECT_EQ(shorter[after.size()], 'z');
  VLIBCErrSet(0);
  // A null prefix, a null buffer or a negative size each fail with ERR_BAD_PARAMETER.
  EXPECT_EQ(VLIBCFileTmpName(nullptr, fit, 64), -1);
  EXPECT_EQ(VLIBCFileTmpName("p", nullptr, 64), -1);
  EXPECT_EQ(VLIBCFileTmpName("p", fit, -1), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

}  // namespace
