// Setting a key of the main settings file under the settings lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "tests/corelib/kv_child.h"
#include "sandbox/read_file.h"
#include "sandbox/sandbox.h"

namespace {

constexpr const char *kInfo = "/etc/vexainfo.conf";
constexpr const char *kLockFile = "/tmp/lock/lock_vexainfo";

// 1 when another process can take the settings lock at once.
int lock_is_free() {
  return kvtest::in_child({}, [] {
    const int fd = ::open(kLockFile, O_RDONLY | O_CLOEXEC);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
  });
}

TEST(INFOSetKeyValue, SetsQuotedValueAndReleasesTheLock) {
  vtest::Sandbox sb;
  sb.write(kInfo, "# settings\nhostname=\"old\"\nunique=\"x\"\n", 0640);
  sb.enter();
  EXPECT_EQ(VLIBCINFOSetKeyValue("hostname", "new name"), 0);
  EXPECT_EQ(VLIBCINFOSetKeyValue("added", "1"), 0);
  EXPECT_EQ(sb.read(kInfo), "# settings\nhostname=\"new name\"\nunique=\"x\"\nadded=\"1\"\n");
  EXPECT_EQ(lock_is_free(), 1);

  VLIBCErrSet(0);
  EXPECT_EQ(VLIBCINFOSetKeyValue(nullptr, "1"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VLIBCINFOSetKeyValue("a", nullptr), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);

  // A failing change still gives the lock back.
  ASSERT_EQ(::unlink(kInfo), 0);
  ASSERT_EQ(::mkdir(kInfo, 0755), 0);
  EXPECT_EQ(VLIBCINFOSetKeyValue("hostname", "x"), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(lock_is_free(), 1);
}

TEST(INFOSetKeyValue, WaitsForAnotherHolder) {
  vtest::Sandbox sb;
  sb.write(kInfo, "a=\"1\"\n");
  sb.enter();
  ASSERT_EQ(VLIBCINFOSetKeyValue("a", "2"), 0);  // creates the lock files

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = ::open(kLockFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    // Watched: each attempt of the parent at the lock (the lock file opened
    // and, refused, closed again), and every change in /etc.
    const int events = ::inotify_init1(IN_CLOEXEC);
    if (events < 0 || ::inotify_add_watch(events, kLockFile, IN_CLOSE_NOWRITE) < 0 ||
        ::inotify_add_watch(events, "/etc", IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE) < 0) {
      ::_exit(1);
    }
    (void)!::write(ready[1], "x", 1);
    // While the lock is held, the change of the parent must not reach the
    // file: two refused attempts of the parent come, and /etc stays as it is.
    int refused = 0;
    alignas(inotify_event) char buf[4096];
    while (refused < 2) {
      const ssize_t len = ::read(events, buf, sizeof buf);
      if (len <= 0) ::_exit(1);
      for (char *p = buf; p < buf + len;) {
        const auto *ev = reinterpret_cast<const inotify_event *>(p);
        if (ev->mask & IN_CLOSE_NOWRITE) ++refused;
        if (ev->mask & (IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE)) ::_exit(2);
        p += sizeof(inotify_event) + ev->len;
      }
    }
    ::_exit(vtest::read_file(kInfo) == "a=\"2\"\n" ? 0 : 2);  // the lock goes with the process
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(VLIBCINFOSetKeyValue("a", "3"), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(status, 0) << "the file changed while another process held its lock";
  EXPECT_EQ(sb.read(kInfo), "a=\"3\"\n");
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
