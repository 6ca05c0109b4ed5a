// Setting and removing keys: output byte for byte, attributes kept, and
// every failure leaving the file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <vlibc/error.h>
#include <vlibc/hash.h>
#include <vlibc/keyvalue.h>

#include "tests/corelib/kv_child.h"
#include "tests/corelib/kv_temp_dir.h"

namespace {

using namespace std::string_literals;

// One row of the Rewrites table: the file content before the call, the key and value passed, the
// format (nullptr in most rows, which gives a plain key=value line), and the exact bytes the file
// must hold afterwards.
struct SetCase {
  std::string before;
  const char *key;
  const char *value;
  // A printf-style pattern that receives the key and then the value; the rows use either nullptr
  // or "%s=\"%s\"\n", which quotes the value.
  const char *format;
  std::string after;
};

// Every row rewrites the same file "f", which dir.write truncates each time. A matched line is
// replaced by a freshly formatted line ending in a line feed. Later lines for the same key are
// dropped, and other lines are copied byte for byte. With no match, a missing final line feed is
// added first and the new line is appended.
TEST(FileSetKeyValue, Rewrites) {
  // The line is "c=" plus 100000 characters plus a line feed, 100003 bytes in all. It is placed on
  // both sides of the edited line to show that lines of any length are copied whole.
  const std::string longline = "c=" + std::string(100000, 'y') + "\n";
  // A few less obvious rows: "==a=1" counts as a line for "a" and is replaced outright. With three
  // extra bytes in front of the first line, its key is no longer "a", so a new line is appended.
  // An empty key matches nothing, not even "=1".
  const SetCase cases[] = {
      {"a=1\nb=2\n", "a", "9", nullptr, "a=9\nb=2\n"},
      {"a=1\nb=2\na=3\n", "a", "9", nullptr, "a=9\nb=2\n"},          // later lines dropped
      {"b=2\na=1\n#a=0\na=3", "a", "9", nullptr, "b=2\na=9\n#a=0\n"},
      {" a =1\n", "a", "9", nullptr, " a =9\n"},                     // own key text kept
      {"\"a\"=\"1\"\n", "a", "9", "%s=\"%s\"\n", "\"a\"=\"9\"\n"},
      {"==a=1\n", "a", "9", nullptr, "a=9\n"},
      {"a\n", "a", "9", nullptr, "a=9\n"},                           // line without '='
      {"a=\n", "a", "9", nullptr, "a=9\n"},
      {"b=2", "a", "9", nullptr, "b=2\na=9\n"},                      // no final line feed
      {"b=2\na=", "a", "9", nullptr, "b=2\na=9\n"},
      {"", "a", "9", nullptr, "a=9\n"},
      {"b=2\n", "a", "9", "%s=\"%s\"\n", "b=2\na=\"9\"\n"},
      {"#a=1\n a=1\n", "a", "9", nullptr, "#a=1\n a=9\n"},
      {" #a=1\n", "a", "9", nullptr, " #a=1\na=9\n"},                // indented '#' is a key
      {"a=1\r\nb=2\r\n", "a", "9", nullptr, "a=9\nb=2\r\n"},         // CRLF elsewhere kept
      {"a\r\n", "a", "9", nullptr, "a=9\n"},
      {"x\0y\na=1\nz=\0\n"s, "a", "9", nullptr, "x\0y\na=9\nz=\0\n"s},  // NUL bytes copied
      {"a=1\n", "a", "v=\"x\" 'y'", nullptr, "a=v=\"x\" 'y'\n"},     // written as is
      {"a=1\n\n\n# c\nb=2\n", "a", "", nullptr, "a=\n\n\n# c\nb=2\n"},
      {longline + "a=1\n" + longline, "a", "2", nullptr, longline + "a=2\n" + longline},
      {"\xEF\xBB\xBF" "a=1\n", "a", "2", nullptr, "\xEF\xBB\xBF" "a=1\na=2\n"},
      {"=1\n\n", "", "2", nullptr, "=1\n\n=2\n"},                    // empty key: appended
  };
  // One directory serves all rows, so the entries() check counts only "f" plus anything the call
  // left behind.
  kvtest::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "before=[" << c.before << "] key=" << c.key);
    const std::string path = dir.write("f", c.before);
    // The result is 1 whether a line was replaced or appended.
    EXPECT_EQ(VLIBCFileSetKeyValue(path.c_str(), c.key, c.value, c.format), 1);
    // The comparison covers every byte, including CR and NUL, so any change in the copied lines
    // fails here.
    EXPECT_EQ(vtest::read_file(path), c.after);
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left
  }
}

// A path that does not exist is not an error: the file is created and holds only the one formatted
// line.
TEST(FileSetKeyValue, CreatesMissingFileWithOneLine) {
  kvtest::TempDir dir;
  const std::string path = dir.file("new.conf");
  EXPECT_EQ(VLIBCFileSetKeyValue(path.c_str(), "k", "v", "%s=\"%s\"\n"), 1);
  EXPECT_EQ(vtest::read_file(path), "k=\"v\"\n");
}

// Owner and group 1234/5678 need root to set. The modes include the set-user-ID, set-group-ID and
// sticky bits, so the rewritten copy must get the full mode back and not just the permission bits.
TEST(FileSetKeyValue, KeepsOwnerGroupAndModeBits) {
  kvtest::TempDir dir;
  for (mode_t mode : {0600, 0644, 04755, 02750, 01777, 06711}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.write("f", "a=1\nb=2\n");
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    // chmod runs after chown because chown can clear the set-user-ID and set-group-ID bits.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(VLIBCFileSetKeyValue(path.c_str(), "b", "3", nullptr), 1);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The 07777 mask drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(vtest::read_file(path), "a=1\nb=3\n");
  }
}

// The result is the number of lines removed. Comment lines stay, while " a =" and the quoted "a"
// without an '=' both count as key "a". A last line without a line feed gets one once a later line
// is dropped. A result of 0 means the file is left alone and ERR_NOT_FOUND is set.
TEST(FileRemoveKey, DropsEveryMatchingLine) {
  const struct {
    std::string before;
    const char *key;
    int result;
    std::string after;
  } cases[] = {
      {"a=1\nb=2\na=3\n", "a", 2, "b=2\n"},
      {"a=1\nb=2", "b", 1, "a=1\n"},
      {"#a=1\n a =\n\"a\"\nb=2\n", "a", 2, "#a=1\nb=2\n"},
      {"b=2\n", "a", 0, "b=2\n"},
      {"", "a", 0, ""},
  };
  kvtest::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    const std::string path = dir.write("f", c.before);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The error state is cleared so that ERR_NOT_FOUND at the check below can only come from this
    // call.
    VLIBCErrSet(0);
    EXPECT_EQ(VLIBCFileRemoveKey(path.c_str(), c.key), c.result);
    EXPECT_EQ(vtest::read_file(path), c.after);
    EXPECT_EQ(dir.entries(), 1u);
    // An unchanged inode shows the file was not replaced by a rewritten copy.
    if (c.result == 0) {
      // Not rewritten at all: the same inode.
      struct stat after;
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(VLIBCErrGet(), ERR_NOT_FOUND);
    }
  }
  // A known code is stored first. Removing a key from a file that does not exist returns -1 but
  // stores no new code, while a null path does store ERR_BAD_PARAMETER.
  VLIBCErrSetEx(ERR_GENERAL, "before", 1);
  EXPECT_EQ(VLIBCFileRemoveKey(dir.file("missing").c_str(), "a"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_GENERAL);  // left as it was
  EXPECT_EQ(VLIBCFileRemoveKey(nullptr, "a"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
}

// Sets the immutable attribute (root, ext4): the target can be read and the
// temporary file created, but the final rename is refused.
bool set_immutable(const std::string &path, bool on) {
  // Opening read-only is enough for the flag ioctls. The current flags are read first so that only
  // FS_IMMUTABLE_FL is toggled and other attribute bits stay. The result is false when the open or
  // either ioctl fails, for example when the process is not root or the filesystem has no such
  // flags.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  // The set runs only if the get succeeded, so flags is never written back from its zero start
  // value.
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// Every failing change leaves the target byte for byte (and inode, owner,
// mode) as it was, leaves no temporary file, and reports the right code.
TEST(KeyValueRewrite, FailuresLeaveTheFileUntouched) {
  using Op = std::function<int(const char *)>;
  // Each operation runs against every failure. unit is the source name that VLIBCErrGetFile() must
  // report, which shows the error was recorded by that operation itself.
  const struct {
    const char *name;
    const char *unit;  // source unit named by the error state
    Op op;
  } ops[] = {
      {"set existing", "file_set_key_value.cpp",
       [](const char *p) { return VLIBCFileSetKeyValue(p, "a", "new", nullptr); }},
      {"set new key", "file_set_key_value.cpp",
       [](const char *p) { return VLIBCFileSetKeyValue(p, "zz", "new", nullptr); }},
      {"remove", "file_remove_key.cpp", [](const char *p) { return VLIBCFileRemoveKey(p, "a"); }},
      {"set keys", "file_set_keys.cpp",
       [](const char *p) {
         // set holds one existing key, "a", and one new key, "zz". remove holds "b", so a single
         // call both edits and drops lines.
         PVLIBSZHASH set = VLIBCSzHashAlloc(512);
         PVLIBSZHASH remove = VLIBCSzHashAlloc(512);
         (void)VLIBCSzHashSetValue(&set, "a", "new");
         (void)VLIBCSzHashSetValue(&set, "zz", "new");
         (void)VLIBCSzHashSetValue(&remove, "b", "");
         // Both tables are freed before r is returned, whatever the result.
         const int r = VLIBCFileSetKeys(p, set, remove, nullptr);
         VLIBCSzHashFree(set);
         VLIBCSzHashFree(remove);
         return r;
       }},
  };
  // The content has 323 bytes: a CRLF line, a quoted value, a comment, and a 302-byte last line
  // without a line feed. Any full rewrite therefore exceeds the 64-byte file size limit below.
  const std::string content = "a=1\r\nb=\"2\"\n# comment\n" + std::string(300, 'x') + "=y";

  // child sets how the process running the operation is started. setup runs as root before that,
  // and err is the expected code, compared after a right shift by 8.
  struct Failure {
    const char *name;
    kvtest::ChildOptions child;
    std::function<void(const kvtest::TempDir &, const std::string &)> setup;
    int err;
  };
  const Failure failures[] = {
      {"read-only directory", {.as_nobody = true},
       [](const kvtest::TempDir &d, const std::string &p) {
         // Both the file and the directory belong to nobody, so nobody can read and write the
         // file. The 0555 directory, however, forbids creating the temporary copy, which yields
         // ERR_FILE_OPEN.
         ASSERT_EQ(::chown(p.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
         ASSERT_EQ(::chown(d.path().c_str(), kvtest::kNobody, kvtest::kNobody), 0);
         ASSERT_EQ(::chmod(d.path().c_str(), 0555), 0);
       },
       ERR_FILE_OPEN},
      {"owner cannot be carried over", {.as_nobody = true},
       [](const kvtest::TempDir &d, const std::string &p) {
         // The file stays owned by root. Nobody can create and fill a copy in the 0777 directory
         // but cannot give it root as owner, so the failure comes at the write stage.
         ASSERT_EQ(::chmod(p.c_str(), 0666), 0);  // root's file, writable by all
         ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);
       },
       ERR_FILE_WRITE},
      {"file size limit", {.file_size_limit = 64}, nullptr, ERR_FILE_WRITE},
      {"rename refused", {},
       [](const kvtest::TempDir &, const std::string &p) {
         // GTEST_SKIP and the ASSERTs in these lambdas return only from the lambda. The loop
         // checks IsSkipped and HasFatalFailure right after setup to end the test.
         if (!set_immutable(p, true)) GTEST_SKIP() << "no immutable attribute here";
       },
       ERR_FILE_RENAME},
  };

  for (const auto &f : failures) {
    for (const auto &op : ops) {
      SCOPED_TRACE(testing::Message() << f.name << " / " << op.name);
      kvtest::TempDir dir;
      // The directory from mkdtemp is 0700, which would stop nobody from reaching the file at all.
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      const std::string path = dir.write("f", content, 0640);
      if (f.setup) f.setup(dir, path);
      if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
      struct stat before;
      ASSERT_EQ(::stat(path.c_str(), &before), 0);

      // in_child runs the lambda in a separate process with the given options, so dropping to
      // nobody or lowering the size limit does not affect this test process.
      const int got = kvtest::in_child(f.child, [&] {
        VLIBCErrSet(0);
        const int r = op.op(path.c_str());
        // 199 marks an error recorded by a different unit, and 200 + r marks an operation that did
        // not fail. Neither value is expected to equal err >> 8.
        if (r == -1 && std::strcmp(VLIBCErrGetFile(), op.unit) != 0) return 199;
        return r == -1 ? VLIBCErrGet() >> 8 : 200 + r;
      });
      EXPECT_EQ(got, f.err >> 8);

      // The attribute is cleared in every case, before the checks and before TempDir removes the
      // directory. Its result is ignored because most cases never set it.
      set_immutable(path, false);
      struct stat after;
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(vtest::read_file(path), content);
      // The inode, mode and owner must match the file as it was before, so the original file was
      // never replaced.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(dir.entries(), 1u);
    }
  }
}

TEST(KeyValueRewrite, FailuresBeforeAnyTemporaryFile) {
  kvtest::TempDir dir;
  // With the directory at 0777, nobody could create a temporary file, so the later failure must
  // come from reading.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string content = "a=1\n";
  // The mode 0200 with nobody as owner lets nobody write this file but not read it.
  const std::string unreadable = dir.write("unreadable", content, 0200);
  ASSERT_EQ(::chown(unreadable.c_str(), kvtest::kNobody, kvtest::kNobody), 0);
  ::mkdir(dir.file("sub").c_str(), 0755);

  // A directory where a file is expected.
  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCFileSetKeyValue(dir.file("sub").c_str(), "a", "1", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_STREQ(VLIBCErrGetFile(), "file_set_key_value.cpp");
  EXPECT_EQ(VLIBCFileRemoveKey(dir.file("sub").c_str(), "a"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  // A missing parent directory: nothing can be created.
  EXPECT_EQ(VLIBCFileSetKeyValue(dir.file("none/f").c_str(), "a", "1", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileSetKeyValue(nullptr, "a", "1", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  // A null value is rejected before anything is created. "f" does not exist afterwards, as the
  // entry count at the end shows.
  EXPECT_EQ(VLIBCFileSetKeyValue(dir.file("f").c_str(), "a", nullptr, nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);

  // A file that exists but cannot be read is never created over.
  const int got = kvtest::in_child({.as_nobody = true}, [&] {
    VLIBCErrSet(0);
    const int r = VLIBCFileSetKeyValue(unreadable.c_str(), "a", "2", nullptr);
    // Both calls must return -1. The code returned comes from the error state left by the later
    // call, and 100 marks that either call did not fail.
    const int g = VLIBCFileGetKeyValue(unreadable.c_str(), "a", nullptr, 0, 0);
    return r == -1 && g == -1 ? VLIBCErrGet() >> 8 : 100;
  });
  EXPECT_EQ(got, ERR_FILE_OPEN >> 8);
  EXPECT_EQ(vtest::read_file(unreadable), content);
  // The two entries are "unreadable" and "sub": no "f", no "none" and no temporary file.
  EXPECT_EQ(dir.entries(), 2u);
}

}  // namespace
