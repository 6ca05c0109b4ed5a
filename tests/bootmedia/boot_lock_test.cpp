// The boot lock: a real System V semaphore, the install flag file and a real
// ext2 boot partition on a loop device.
#include "bootmedia/boot_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/bootmedia/boot_fixture.h"
#include "tests/bootmedia/flash_fixture.h"
#include "sandbox/sandbox.h"

using namespace btest;

namespace {

class BootLock : public ::testing::Test {
 protected:
  // Creates the boot partition holding one file, zImage with the text "old kernel", and writes
  // both kernel files before entering the sandbox, so the code under test finds them in place.
  // With ext2 false the partition gets no file system.
  void start(bool ext2 = true, const char *dyn_module = "1\n") {
    make_boot_partition(sb_, {{"zImage", "old kernel"}}, ext2);
    sb_.set_kernel_file("vexa_dyn_module", dyn_module);
    sb_.set_kernel_file("vexa_install_flag", "0");
    sb_.enter();
  }
  vtest::Sandbox sb_;
};

TEST_F(BootLock, SemaphoreIsCreatedFreeAndOpenedWithoutReset) {
  start();
  // The helper reports -1 before the first VEXABootSemGet, so the get is what creates the
  // semaphore, not start().
  EXPECT_EQ(boot_sem_value(), -1);
  int id = -1;
  ASSERT_EQ(VEXABootSemGet(&id), 1);
  EXPECT_EQ(::semctl(id, 0, GETVAL), 1);
  struct sembuf take {
    0, -1, 0
  };
  ASSERT_EQ(::semop(id, &take, 1), 0);
  int again = -1;
  ASSERT_EQ(VEXABootSemGet(&again), 1);
  EXPECT_EQ(again, id);
  EXPECT_EQ(::semctl(id, 0, GETVAL), 0);
  // A null out-pointer is refused with 0, unlike the 1 a successful get returns.
  EXPECT_EQ(VEXABootSemGet(nullptr), 0);
}

// Unlock does three things: it takes the semaphore (value 0), mounts the partition so zImage is
// readable under /tmp/bootmnt, and sets the install flag to "1". Lock undoes all three.
TEST_F(BootLock, UnlockMountsTheBootPartitionAndLockGivesEverythingBack) {
  start();
  ASSERT_EQ(VEXABootPartUnlock(), 0);
  EXPECT_TRUE(boot_mounted());
  EXPECT_EQ(read_file("/tmp/bootmnt/zImage"), "old kernel");
  EXPECT_EQ(boot_sem_value(), 0);
  EXPECT_EQ(read_file(VEXA_INSTALL_FLAG_FILE), "1");

  EXPECT_EQ(VEXABootPartLock(), 0);
  EXPECT_FALSE(boot_mounted());
  EXPECT_EQ(boot_sem_value(), 1);
  EXPECT_EQ(read_file(VEXA_INSTALL_FLAG_FILE), "0");
}

// dyn_module "0\n" and no vexa_install_flag file. Unlock and lock must still succeed and free the
// semaphore, without logging a failure to open the flag.
TEST_F(BootLock, WithoutBootDeviceTheInstallFlagIsNeverOpened) {
  make_boot_partition(sb_, {});
  sb_.set_kernel_file("vexa_dyn_module", "0\n");  // no vexa_install_flag at all
  sb_.enter();
  ASSERT_EQ(VEXABootPartUnlock(), 0);
  EXPECT_EQ(VEXABootPartLock(), 0);
  EXPECT_FALSE(logged_ending(sb_, "failed to open " VEXA_INSTALL_FLAG_FILE));
  EXPECT_EQ(boot_sem_value(), 1);
  EXPECT_EQ(VEXAIsUsbBoot(), 0);
}

TEST_F(BootLock, AlreadyMountedPartitionFailsSilentlyAndFreesTheLock) {
  start();
  ASSERT_EQ(::mkdir(VEXA_BOOT_MOUNT_POINT, 0777), 0);
  ASSERT_EQ(::mount(VEXA_BOOT_DEVICE, VEXA_BOOT_MOUNT_POINT, "ext2", 0, nullptr), 0);
  // The partition is already mounted, so unlock's own mount fails. It must return -1, log no mount
  // failure, give the semaphore back and leave the flag at "0".
  EXPECT_EQ(VEXABootPartUnlock(), -1);
  EXPECT_FALSE(logged_ending(sb_, "failed to mount boot device"));
  EXPECT_EQ(boot_sem_value(), 1);
  EXPECT_EQ(read_file(VEXA_INSTALL_FLAG_FILE), "0");
  (void)::umount(VEXA_BOOT_MOUNT_POINT);
}

TEST_F(BootLock, PartitionWithoutFileSystemFailsAfterBothTypes) {
  start(false);
  EXPECT_EQ(VEXABootPartUnlock(), -1);
  bool found = false;
  // The message is matched as a substring because the line carries a prefix before it and an errno
  // value after it.
  for (const auto &l : sb_.syslog()) {
    found |= l.text.find("): failed to mount boot device /dev/vexaboot2 /tmp/bootmnt (errno:") !=
             std::string::npos;
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(boot_mounted());
  EXPECT_EQ(boot_sem_value(), 1);
}

// A child process that takes the lock, reports 'A' and then either gives
// it back when told to or waits to be killed.
pid_t holder(int report_fd, int go_fd, bool give_back) {
  // fork returns the child's pid to the parent, which leaves at once. Only the child runs the
  // rest, and it ends through _exit so it never returns into gtest. Exit codes 1 to 3 tell which
  // step failed.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (VEXABootPartUnlock() != 0) ::_exit(1);
  // Only the semaphore stays held: the waiter must be able to mount.
  (void)::umount(VEXA_BOOT_MOUNT_POINT);
  if (::write(report_fd, "A", 1) != 1) ::_exit(2);
  char c;
  if (!give_back) {
    // The child keeps the semaphore until the parent sends SIGKILL and never reaches
    // VEXABootPartLock.
    for (;;) ::pause();
  }
  // Blocks until the parent writes to the go pipe.
  if (::read(go_fd, &c, 1) != 1) ::_exit(3);
  (void)VEXABootPartLock();
  ::_exit(0);
}

// A child that waits for the lock, reports 'B' (mounted) or 'F', gives it back.
pid_t waiter(int report_fd) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Blocks inside unlock while the holder keeps the semaphore.
  int rc = VEXABootPartUnlock();
  bool mounted = boot_mounted();
  // 'B' is written only if unlock returned 0 and the partition is really mounted.
  if (::write(report_fd, rc == 0 && mounted ? "B" : "F", 1) != 1) ::_exit(2);
  (void)VEXABootPartLock();
  ::_exit(0);
}

// The next byte on fd within `ms`, or 0.
char next_report(int fd, int ms) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  // Both a timeout and an error give 0, which is never a report byte, since reports are 'A', 'B'
  // or 'F'.
  if (::poll(&p, 1, ms) != 1) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(BootLock, SecondProcessWaitsUntilTheFirstGivesBackOrDies) {
  start();
  for (bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "holder dies" : "holder gives back");
    int report[2], go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t a = holder(report[1], go[0], !dies);
    ASSERT_EQ(next_report(report[0], 10000), 'A');
    pid_t b = waiter(report[1]);
    // Half a second with no byte shows that the waiter is still blocked.
    EXPECT_EQ(next_report(report[0], 500), 0) << "the waiter must block";
    if (dies) {
      // The killed holder never calls VEXABootPartLock, so a 'B' here shows the lock comes free
      // when its holder dies.
      ASSERT_EQ(::kill(a, SIGKILL), 0);
    } else {
      ASSERT_EQ(::write(go[1], "g", 1), 1);
    }
    EXPECT_EQ(next_report(report[0], 10000), 'B');
    int status = 0;
    ASSERT_EQ(::waitpid(a, &status, 0), a);
    // A killed holder must have died from SIGKILL; one that gave back must have exited with 0.
    EXPECT_EQ(dies ? WTERMSIG(status) : WEXITSTATUS(status), dies ? SIGKILL : 0);
    ASSERT_EQ(::waitpid(b, &status, 0), b);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(boot_sem_value(), 1);
    // Each round closes all four ends, so the next round starts with fresh pipes.
    for (int fd : {report[0], report[1], go[0], go[1]}) ::close(fd);
  }
}

}  // namespace
