#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <vlibc/error.h>
#include <vlibc/lock.h>

#include "sandbox/sandbox.h"

namespace {

using namespace std::chrono_literals;

constexpr int kVexainfoWrite = VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB;  // 0x806
constexpr int kVexainfoRead = VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SH_NB;   // 0x805
constexpr int kSmbWrite = VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB;            // 0x46

int wait_child(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Whether another process (a forked child that forgets the inherited table)
// can take `request` right now.
bool other_process_can_take(int request) {
  pid_t pid = ::fork();
  if (pid == 0) {
    (void)VLIBCFileLockCloseAll();
    ::_exit(VLIBCFileLock(request, 0) == 0 ? 0 : 1);
  }
  return wait_child(pid) == 0;
}

// A second process holding locks until told to let go.
class Holder {
 public:
  // The child takes `request`, then releases it `delay` after release() (or
  // dies by SIGKILL instead when `die` is set).
  Holder(int request, std::chrono::milliseconds delay = 0ms, bool die = false) {
    int up[2], down[2];
    EXPECT_EQ(::pipe(up), 0);
    EXPECT_EQ(::pipe(down), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      (void)VLIBCFileLockCloseAll();
      char c = VLIBCFileLock(request, 0) == 0 ? 'y' : 'n';
      (void)!::write(up[1], &c, 1);
      (void)!::read(down[0], &c, 1);
      std::this_thread::sleep_for(delay);
      if (die) ::raise(SIGKILL);
      ::_exit(VLIBCFileUnlock(request) == 0 ? 0 : 1);
    }
    ::close(up[1]);
    ::close(down[0]);
    release_fd_ = down[1];
    char c = 0;
    EXPECT_EQ(::read(up[0], &c, 1), 1);
    ::close(up[0]);
    holding_ = c == 'y';
  }
  ~Holder() {
    release();
    (void)wait();
  }
  bool holding() const { return holding_; }
  void release() {
    if (release_fd_ >= 0) {
      (void)!::write(release_fd_, "x", 1);
      ::close(release_fd_);
      release_fd_ = -1;
    }
  }
  int wait() {
    if (pid_ <= 0) return status_;
    status_ = wait_child(pid_);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  int status_ = -1;
  bool holding_ = false;
};

// Counts how often a file is opened (each lock attempt opens the lock file
// once). Close events are watched too: they keep consecutive open events from
// being merged into one.
class OpenCounter {
 public:
  explicit OpenCounter(const char *path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, path, IN_OPEN | IN_CLOSE), 0);
  }
  ~OpenCounter() { ::close(fd_); }
  int take() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t len = ::read(fd_, buf, sizeof buf);
      if (len <= 0) return n;
      for (char *p = buf; p < buf + len;) {
        auto *ev = reinterpret_cast<inotify_event *>(p);
        if (ev->mask & IN_OPEN) ++n;
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

 private:
  int fd_;
};

std::set<std::string> lock_dir_entries() {
  std::set<std::string> names;
  if (DIR *d = ::opendir("/tmp/lock")) {
    while (dirent *e = ::readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

const std::set<std::string> kLockFiles = {
    "lock_vexainfo", "lock_pw", "lock_gr", "lock_rc", "lock_host", "lock_smb", "lock_exports",
    "lock_nw", "lock_apple", "lock_snmp", "lock_win", "lock_tapebkp", "lock_connect",
    "lock_usbidmap", "lock_duseruid", "lock_dusergid", "lock_fstab", "lock_hotswap",
    "lock_space", "lock_ttys1", "lock_srvmgr", "lock_vexamount", "lock_lunbkptask",
    "lock_lunbkp_env", "lock_pkg", "lock_ftp_currlog", "lock_sshd_refernce",
    "lock_sftp_currlog"};

TEST(FileLock, CreatesAndRecreatesTheLockDirectory) {
  vtest::Sandbox sb;
  sb.enter();
  ::umask(077);
  ASSERT_EQ(VLIBCFileLock(kVexainfoWrite, 0), 0);
  struct stat st{};
  ASSERT_EQ(::stat("/tmp/lock", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(lock_dir_entries(), kLockFiles);
  ASSERT_EQ(VLIBCFileUnlock(kVexainfoWrite), 0);

  // Removed between two requests: the next one builds it again.
  ASSERT_EQ(sb.run({"rm", "-rf", "/tmp/lock"}).status, 0);
  ASSERT_EQ(VLIBCFileLock(kSmbWrite, 0), 0);
  EXPECT_EQ(lock_dir_entries(), kLockFiles);
  ASSERT_EQ(VLIBCFileUnlock(kSmbWrite), 0);

  // A lock file in the way as a directory cannot be recreated.
  ASSERT_EQ(::unlink("/tmp/lock/lock_pkg"), 0);
  ASSERT_EQ(::mkdir("/tmp/lock/lock_pkg", 0755), 0);
  EXPECT_EQ(VLIBCFileLockCheckDir(), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);
  EXPECT_EQ(VLIBCFileLock(kSmbWrite, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_FILE_OPEN);

  // A plain file where the directory belongs is replaced by the directory
  // (as a link planted there would be: /tmp is writable by every user).
  ASSERT_EQ(sb.run({"sh", "-c", "rm -rf /tmp/lock && echo x > /tmp/lock"}).status, 0);
  ASSERT_EQ(VLIBCFileLock(kSmbWrite, 0), 0);
  EXPECT_EQ(lock_dir_entries(), kLockFiles);
  ASSERT_EQ(VLIBCFileUnlock(kSmbWrite), 0);

  // No directory can be made at all (/tmp is a file here).
  ASSERT_EQ(sb.run({"sh", "-c", "mv /tmp /tmp.away && touch /tmp"}).status, 0);
  EXPECT_EQ(VLIBCFileLock(kSmbWrite, 5), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_LOCK_DIR);
  EXPECT_STREQ(VLIBCErrGetFile(), "file_lock_check_dir.cpp");
  ASSERT_EQ(sb.run({"sh", "-c", "rm /tmp && mv /tmp.away /tmp"}).status, 0);
}

// Whatever stands at a lock file's name once the directory is complete (the
// check then usually finds everything in one listing) is seen and replaced by
// an empty regular file; a link is never followed, the directory is never
// taken through a link.
TEST(FileLock, CheckReplacesWhatIsNotARegularLockFile) {
  vtest::Sandbox sb;
  sb.enter();
  struct Case {
    const char *what;
    const char *setup;  // shell, run with the directory complete
  };
  const Case cases[] = {
      {"missing", "rm /tmp/lock/lock_nw"},
      {"link to a file", "echo keep > /tmp/target && rm /tmp/lock/lock_nw && ln -s /tmp/target /tmp/lock/lock_nw"},
      {"dangling link", "rm /tmp/lock/lock_nw && ln -s /tmp/nowhere /tmp/lock/lock_nw"},
      {"fifo", "rm /tmp/lock/lock_nw && mkfifo /tmp/lock/lock_nw"},
      {"directory as a link", "mkdir -p /tmp/elsewhere && cp -a /tmp/lock/. /tmp/elsewhere/ && "
                              "rm -rf /tmp/lock && ln -s /tmp/elsewhere /tmp/lock && rm /tmp/elsewhere/lock_nw"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(sb.run({"sh", "-c", c.setup}).status, 0);
    ASSERT_EQ(VLIBCFileLockCheckDir(), 0);
    struct stat st{};
    ASSERT_EQ(::lstat("/tmp/lock", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::lstat("/tmp/lock/lock_nw", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(lock_dir_entries(), kLockFiles);
    EXPECT_EQ(sb.run({"sh", "-c", "[ ! -e /tmp/target ] || [ \"$(cat /tmp/target)\" = keep ]"}).status, 0);
    EXPECT_EQ(sb.run({"sh", "-c", "[ ! -e /tmp/elsewhere ] || [ ! -e /tmp/elsewhere/lock_nw ]"}).status, 0);
  }
}

TEST(FileLock, ReentrantWithinOneProcess) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(VLIBCFileLock(kVexainfoWrite, 0), 0);
  ASSERT_EQ(VLIBCFileLock(kVexainfoWrite, 0), 0);
  ASSERT_EQ(VLIBCFileLock(kVexainfoRead, 0), 0);  // held exclusively: shared is just counted
  EXPECT_EQ(VLIBCFileUnlock(kVexainfoWrite), 0);
  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO), 0);
  EXPECT_FALSE(other_process_can_take(kVexainfoRead));
  EXPECT_EQ(VLIBCFileUnlock(kVexainfoRead), 0);  // operation bits are ignored
  EXPECT_TRUE(other_process_can_take(kVexainfoWrite));
  EXPECT_EQ(VLIBCFileUnlock(kVexainfoWrite), 0);  // not held: nothing to do

  // The sign bit names a lock like any other.
  const int sftp = VLIBC_LOCK_SFTP_CURRLOG | VLIBC_LOCK_EX_NB;
  ASSERT_EQ(VLIBCFileLock(sftp | VLIBC_LOCK_PW, 0), 0);
  EXPECT_FALSE(other_process_can_take(VLIBC_LOCK_SFTP_CURRLOG | VLIBC_LOCK_SH_NB));
  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_SFTP_CURRLOG), 0);
  EXPECT_TRUE(other_process_can_take(sftp));
  EXPECT_FALSE(other_process_can_take(VLIBC_LOCK_PW | VLIBC_LOCK_SH_NB));
  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_PW), 0);
}

TEST(FileLock, SharedLocksShareAndNeverBecomeExclusive) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(VLIBCFileLock(kVexainfoRead | VLIBC_LOCK_PW, 0), 0);
  EXPECT_TRUE(other_process_can_take(kVexainfoRead));
  EXPECT_FALSE(other_process_can_take(kVexainfoWrite));

  // Refused at once even with a time-out, and nothing of the request is kept.
  OpenCounter opens("/tmp/lock/lock_vexainfo");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(VLIBCFileLock(kVexainfoWrite | VLIBC_LOCK_SMB, 30), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_EQ(VLIBCErrGet(), ERR_LOCK_FAILED);
  EXPECT_STREQ(VLIBCErrGetFile(), "file_lock.cpp");
  EXPECT_EQ(opens.take(), 0);
  EXPECT_TRUE(other_process_can_take(kSmbWrite));

  // Still held shared, exactly once.
  EXPECT_TRUE(other_process_can_take(kVexainfoRead));
  EXPECT_FALSE(other_process_can_take(kVexainfoWrite));
  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO), 0);
  EXPECT_TRUE(other_process_can_take(kVexainfoWrite));
  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_PW), 0);
}

TEST(FileLock, WaitsForAnotherProcess) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(VLIBCFileLockCheckDir(), 0);
  OpenCounter opens("/tmp/lock/lock_smb");
  {
    Holder other(kSmbWrite, 300ms);
    ASSERT_TRUE(other.holding());
    (void)opens.take();

    // Of two locks, one held elsewhere: neither is taken.
    EXPECT_EQ(VLIBCFileLock(kVexainfoWrite | VLIBC_LOCK_SMB, 0), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_LOCK_FAILED);
    EXPECT_EQ(opens.take(), 1);  // a time-out of 0 makes one attempt
    EXPECT_TRUE(other_process_can_take(kVexainfoWrite));

    EXPECT_EQ(VLIBCFileLock(kVexainfoWrite | VLIBC_LOCK_SMB, 1), -1);
    EXPECT_EQ(opens.take(), 21);  // T x 20 + 1 attempts
    EXPECT_EQ(VLIBCFileLock(kSmbWrite, -1), -1);
    EXPECT_EQ(opens.take(), 0);

    // Released within the time-out: both are taken.
    other.release();
    EXPECT_EQ(VLIBCFileLock(kVexainfoWrite | VLIBC_LOCK_SMB, 5), 0);
    EXPECT_EQ(other.wait(), 0);
    EXPECT_FALSE(other_process_can_take(kVexainfoRead));
    EXPECT_FALSE(other_process_can_take(VLIBC_LOCK_SMB | VLIBC_LOCK_SH_NB));
    EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SMB), 0);
  }
  {
    // A holder that dies frees its locks with it.
    Holder other(kSmbWrite, 200ms, /*die=*/true);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(VLIBCFileLock(kSmbWrite, 0), -1);
    other.release();
    EXPECT_EQ(VLIBCFileLock(kSmbWrite, 5), 0);
    EXPECT_EQ(other.wait(), 128 + SIGKILL);
    EXPECT_EQ(VLIBCFileUnlock(kSmbWrite), 0);
  }
}

TEST(FileLock, ChildrenDropInheritedLocks) {
  vtest::Sandbox sb;
  sb.enter();
  ASSERT_EQ(VLIBCFileLock(kVexainfoWrite | VLIBC_LOCK_HOST, 0), 0);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Without closing, the inherited table would count the lock as held.
    if (VLIBCFileLock(kVexainfoWrite, 0) != 0) ::_exit(10);
    if (VLIBCFileLockCloseAll() != 0) ::_exit(11);
    if (VLIBCFileLock(kVexainfoWrite, 0) != -1) ::_exit(12);  // the parent's lock stands
    if (VLIBCFileUnlock(kVexainfoWrite) != 0) ::_exit(13);    // nothing held any more
    ::_exit(0);
  }
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_FALSE(other_process_can_take(kVexainfoRead));
  EXPECT_FALSE(other_process_can_take(VLIBC_LOCK_HOST | VLIBC_LOCK_SH_NB));

  // A program started from here does not inherit the lock files.
  auto r = sb.run({"ls", "-l", "/proc/self/fd/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("lock_"), std::string::npos) << r.out;

  EXPECT_EQ(VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_HOST), 0);
  EXPECT_TRUE(other_process_can_take(kVexainfoWrite | VLIBC_LOCK_HOST));
}

}  // namespace
