// The kernel seam's flash simulator: NOR semantics and fault injection.
#include "platform/flash_sim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/device_io.h"
#include "sandbox/sandbox.h"
#include "sandbox/read_file.h"

namespace {

// Erase block size of the simulated partitions; the geometry test pins it at 0x10000. Every
// fixture partition is two of these blocks, so offsets below are written in terms of it.
constexpr uint32_t kBlock = VEXA_FLASH_ERASE_BLOCK;
// The partition every helper opens. It is a plain file, and its size is the partition size the
// simulator reports.
constexpr const char *kDev = "/dev/mtd1";

// Truncates and writes raw bytes. Tests use it both to seed partitions and to act as another
// writer changing a partition behind the simulator's back.
void write_file(const char *path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Each test starts in a fresh sandbox with no fault rules, and with /dev/mtd1 holding two blocks
// of 0x5A. That byte is neither erased (0xFF) nor zero, so both an erase and an AND-programmed
// write show up as a change.
class FlashSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entered before the device file is written, so the file and the /tmp paths used later are the
    // ones inside this test's sandbox.
    sb_.enter();
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
    write_file(kDev, std::string(2 * kBlock, '\x5A'));
  }

  // Opens kDev, runs f(fd), closes it.
  template <typename F>
  auto with_dev(int flags, F f) {
    // Every helper call is a separate open and close. EXPECT is used rather than ASSERT because
    // ASSERT cannot return from a function that returns a value; a failed open still reaches f
    // with a negative fd.
    int fd = VEXADevOpen(kDev, flags);
    EXPECT_GE(fd, 0);
    auto r = f(fd);
    EXPECT_EQ(VEXADevClose(fd), 0);
    return r;
  }

  // One ioctl on a read-write descriptor. The raw result comes back, so callers can check errno
  // right after.
  int request(unsigned long req, void *arg) {
    return with_dev(O_RDWR, [&](int fd) { return VEXADevIoctl(fd, req, arg); });
  }

  // Seeks to pos, then issues a single write. errno is cleared first so *err holds only this
  // write's error. The count returned can be short at the end of the partition.
  ssize_t write_at(off_t pos, const std::string &data, int *err = nullptr) {
    return with_dev(O_WRONLY, [&](int fd) {
      EXPECT_EQ(::lseek(fd, pos, SEEK_SET), pos);
      errno = 0;
      ssize_t n = VEXADevWrite(fd, data.data(), data.size());
      if (err) *err = errno;
      return n;
    });
  }

  // MEMERASE takes a start and length in bytes. The simulator accepts them only when both are
  // block aligned and inside the partition.
  int erase(uint32_t start, uint32_t len) {
    erase_info_user e{start, len};
    return request(MEMERASE, &e);
  }

  vtest::Sandbox sb_;
};

TEST_F(FlashSim, GeometryIsTheFileSizeInEraseBlocksOf64K) {
  mtd_info_user info{};
  ASSERT_EQ(request(MEMGETINFO, &info), 0);
  EXPECT_EQ(info.type, MTD_NORFLASH);
  EXPECT_EQ(info.size, 2 * kBlock);
  EXPECT_EQ(info.erasesize, 0x10000u);
}

// Erasing only the second block leaves the first block's 0x5A intact.
TEST_F(FlashSim, EraseSetsAlignedRangesTo0xFF) {
  ASSERT_EQ(erase(kBlock, kBlock), 0);
  std::string content = vtest::read_file(kDev);
  EXPECT_EQ(content.substr(0, kBlock), std::string(kBlock, '\x5A'));
  EXPECT_EQ(content.substr(kBlock), std::string(kBlock, '\xFF'));
  // Three rejected ranges, each failing with EINVAL: a misaligned start, a length one byte past a
  // block, and a range ending at three blocks when the partition has two.
  for (auto [start, len] : {std::pair{1u, kBlock}, {0u, kBlock + 1}, {kBlock, 2 * kBlock}}) {
    errno = 0;
    EXPECT_EQ(erase(start, len), -1) << start << "+" << len;
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST_F(FlashSim, WritesOnlyClearBits) {
  ASSERT_EQ(erase(0, 2 * kBlock), 0);
  // On erased 0xFF cells the first write lands as written.
  ASSERT_EQ(write_at(10, "\xF0\x0F\x33"), 3);
  // Writing again without an erase: new = old AND written.
  ASSERT_EQ(write_at(10, "\x0F\xFF\x55"), 3);
  // Trace: F0&0F=00, 0F&FF=0F, 33&55=11. Bytes 8..14 therefore read FF FF 00 0F 11 FF FF, with the
  // untouched erased cells on both sides.
  std::string content = vtest::read_file(kDev);
  EXPECT_EQ(content.substr(8, 7), std::string("\xFF\xFF\x00\x0F\x11\xFF\xFF", 7));
}

TEST_F(FlashSim, CellsChangedByAnotherWriterAfterAnEraseAreStillProgrammedByAnd) {
  ASSERT_EQ(erase(0, 2 * kBlock), 0);
  ASSERT_EQ(write_at(0, "\x3C"), 1);  // programs an erased cell
  // Someone else writes the partition (same size) after this process erased
  // it, keeping an older modification time (as a copy that keeps times
  // does): the file's times differ from those this process saw, however
  // coarse the clock, without waiting for it to tick.
  write_file(kDev, std::string(2 * kBlock, '\x0F'));
  // Access time is left alone. The modification time is set to a fixed earlier value, so the
  // change is visible without waiting for the clock.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, kDev, times, 0), 0);
  // The simulator programs onto the file's current bytes, not a copy it kept after its erase.
  // 0F&F0=00, 0F&FF=0F, byte 0 shows the other writer's 0F rather than 3C, and byte 3 keeps 0F.
  ASSERT_EQ(write_at(1, "\xF0\xFF"), 2);
  EXPECT_EQ(vtest::read_file(kDev).substr(0, 4), std::string("\x0F\x00\x0F\x0F", 4));
}

TEST_F(FlashSim, WritesStopAtTheEndOfThePartition) {
  int err = 0;
  // Only the 2 bytes that fit before the end are written, and the short count is returned.
  EXPECT_EQ(write_at(2 * kBlock - 2, "abcd"), 2);
  // A write starting exactly at the end writes nothing and fails with ENOSPC.
  EXPECT_EQ(write_at(2 * kBlock, "abcd", &err), -1);
  EXPECT_EQ(err, ENOSPC);
  // Writes never grow the file.
  EXPECT_EQ(vtest::read_file(kDev).size(), 2 * kBlock);
}

TEST_F(FlashSim, LockedPartitionRefusesEraseAndWriteUntilUnlocked) {
  erase_info_user all{0, 2 * kBlock};
  // Locks the whole partition. Both erase and write then fail with EROFS and leave the 0x5A bytes
  // as they were.
  ASSERT_EQ(request(MEMLOCK, &all), 0);
  errno = 0;
  EXPECT_EQ(erase(0, kBlock), -1);
  EXPECT_EQ(errno, EROFS);
  int err = 0;
  EXPECT_EQ(write_at(0, "x", &err), -1);
  EXPECT_EQ(err, EROFS);
  EXPECT_EQ(vtest::read_file(kDev), std::string(2 * kBlock, '\x5A'));
  // After unlocking, an erase and a write onto the erased cell succeed again.
  ASSERT_EQ(request(MEMUNLOCK, &all), 0);
  EXPECT_EQ(erase(0, kBlock), 0);
  EXPECT_EQ(write_at(0, "\x10"), 1);
}

TEST_F(FlashSim, ResizeTruncatesOrExtendsWithErasedBytes) {
  // Both resize requests pass 0x40000 in the first field; only the size differs.
  VEXA_MTD_PART_SIZE grow{0x40000, 3 * kBlock};
  ASSERT_EQ(request(VEXA_MTD_REQ_PART_SIZE, &grow), 0);
  std::string content = vtest::read_file(kDev);
  ASSERT_EQ(content.size(), 3 * kBlock);
  // Growing appends erased 0xFF bytes, here one full block.
  EXPECT_EQ(content.substr(2 * kBlock), std::string(kBlock, '\xFF'));
  VEXA_MTD_PART_SIZE shrink{0x40000, kBlock};
  ASSERT_EQ(request(VEXA_MTD_REQ_PART_SIZE, &shrink), 0);
  // Shrinking to one block truncates, so only the first block of the original 0x5A remains.
  EXPECT_EQ(vtest::read_file(kDev), std::string(kBlock, '\x5A'));
}

TEST_F(FlashSim, FisEntryRequestRewritesTheNamedEntryOnly) {
  // A FIS directory block. Each of the three 256-byte descriptors is filled with its own byte
  // (0x11, 0x22, 0x33), then given a zero-padded name. The rest of the block stays 0xFF.
  std::string dir(kBlock, '\xFF');
  const char *names[] = {"RedBoot", "ZIMAGE", "FIS Directory"};
  for (int i = 0; i < 3; ++i) {
    VEXA_FIS_DESC d;
    std::memset(&d, 0x11 * (i + 1), sizeof d);
    std::memset(d.name, 0, sizeof d.name);
    std::strcpy(d.name, names[i]);
    std::memcpy(&dir[i * sizeof d], &d, sizeof d);
  }
  write_file(kDev, dir);
  VEXA_MTD_FIS_ENTRY req{};
  std::strcpy(req.name, "zImage");  // case does not matter; the stored name stays
  req.start = 0x40000;
  req.size = 0x80000;
  req.datalen = 0x12345;
  // The name matches "ZIMAGE" regardless of case. Only the second descriptor's flash_base, size
  // and data_length change; its stored name and its 0x22 filler bytes stay as they were.
  ASSERT_EQ(request(VEXA_MTD_REQ_FIS_ENTRY, &req), 0);

  std::string want = dir;
  VEXA_FIS_DESC d;
  std::memcpy(&d, &want[sizeof d], sizeof d);
  d.flash_base = 0x40000;
  d.size = 0x80000;
  d.data_length = 0x12345;
  std::memcpy(&want[sizeof d], &d, sizeof d);
  // Compared with == inside EXPECT_TRUE, so a failure reports only the check rather than printing
  // the whole block.
  EXPECT_TRUE(vtest::read_file(kDev) == want);

  std::strcpy(req.name, "rd.gz");
  errno = 0;
  // A name matching no descriptor fails with ENOENT and leaves the block unchanged.
  EXPECT_EQ(request(VEXA_MTD_REQ_FIS_ENTRY, &req), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FlashSim, FaultRulesSelectTheNthOperationOfADevice) {
  // A second device, so the per-device and device-less rules can be told apart later.
  write_file("/dev/mtd2", std::string(kBlock, '\x5A'));
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "erase@/dev/mtd1:2,write:2+,corrupt@/dev/mtd1:4", 1);
  // First erase of /dev/mtd1: count 1, no fault.
  EXPECT_EQ(erase(0, kBlock), 0);
  errno = 0;
  EXPECT_EQ(erase(0, kBlock), -1);  // the second erase of /dev/mtd1
  EXPECT_EQ(errno, EIO);
  // The third erase succeeds, because "erase@/dev/mtd1:2" fires on the second one only. Block 0 is
  // now erased 0xFF.
  EXPECT_EQ(erase(0, kBlock), 0);

  EXPECT_EQ(write_at(0, "\x01"), 1);  // first write anywhere
  int err = 0;
  EXPECT_EQ(write_at(1, "\x02", &err), -1);
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(write_at(2, "\x03", &err), -1);  // "2+": the second and every later one
  // Both failing writes leave their cells at 0xFF. Only the first write's 0x01 landed.
  EXPECT_EQ(vtest::read_file(kDev).substr(0, 3), std::string("\x01\xFF\xFF", 3));

  // Changing the variable starts counting again.
  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "corrupt@/dev/mtd1:1", 1);
  // With the rule set again, this becomes write 1 of /dev/mtd1. Its first byte lands as 0x41
  // instead of 0x40, while the full count of 2 is still reported.
  EXPECT_EQ(write_at(5, "\x40\x41"), 2);
  EXPECT_EQ(vtest::read_file(kDev).substr(5, 2), std::string("\x41\x41", 2));
  // The second write is not selected by ":1", so 0x40 lands unchanged.
  EXPECT_EQ(write_at(7, "\x40"), 1);
  EXPECT_EQ(vtest::read_file(kDev)[7], '\x40');

  ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "ioctl@/dev/mtd2:1+,read:1", 1);
  // MEMERASE is an ioctl, but on /dev/mtd1. The rule names /dev/mtd2, so it passes.
  EXPECT_EQ(erase(kBlock, kBlock), 0);  // another device
  int fd = VEXADevOpen("/dev/mtd2", O_RDWR);
  ASSERT_GE(fd, 0);
  mtd_info_user info{};
  // The ioctl rule covers every ioctl on /dev/mtd2 from the first on, MEMGETINFO included.
  EXPECT_EQ(VEXADevIoctl(fd, MEMGETINFO, &info), -1);
  char c;
  // "read:1" fails the first read on any device; the second read succeeds.
  EXPECT_EQ(VEXADevRead(fd, &c, 1), -1);
  EXPECT_EQ(VEXADevRead(fd, &c, 1), 1);
  EXPECT_EQ(VEXADevClose(fd), 0);
}

// Runs f in a child process with the rules set; returns its wait status.
template <typename F>
int in_child(const char *rules, F f) {
  // Only the child sets the rules, so the parent's later operations run without them, while the
  // child shares the sandbox and the device file.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(VEXA_FLASHSIM_FAULTS_ENV, rules, 1);
    // _exit skips atexit handlers and static destructors, so a child that survives f ends with
    // status 0 and does not run the test framework's shutdown.
    f();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

// True only for SIGKILL, which separates a kill point from an abort or a normal exit.
bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// This erase runs before the count file is set, so it is absent from the log checked at the end.
TEST_F(FlashSim, KillPointsEndTheProcessBeforeOrHalfWayThroughTheNthChange) {
  ASSERT_EQ(erase(0, 2 * kBlock), 0);
  ::setenv(VEXA_FLASHSIM_COUNT_ENV, "/tmp/ops", 1);
  const std::string data(8, '\x11');
  // Before the second change: the first write is there, the second is not.
  int status = in_child("kill-flash:2", [&] {
    // Change 1 completes. The kill comes before change 2, the second write.
    write_at(0, data);
    write_at(8, data);
  });
  EXPECT_TRUE(killed(status));
  // Bytes 0..7 are programmed, and bytes 8..15 are still erased.
  EXPECT_EQ(vtest::read_file(kDev).substr(0, 16), data + std::string(8, '\xFF'));
  // Half way through the second write: half its bytes are programmed.
  status = in_child("tear-write@/dev/mtd1:2", [&] {
    write_at(16, data);
    write_at(24, data);
  });
  EXPECT_TRUE(killed(status));
  // Bytes 16..23 are fully written. The torn second write programmed 4 of its 8 bytes (24..27);
  // 28..31 stay FF.
  EXPECT_EQ(vtest::read_file(kDev).substr(16, 16), data + std::string(4, '\x11') + std::string(4, '\xFF'));
  // A torn erase clears the first half of its range.
  write_at(kBlock, data);
  status = in_child("tear-erase:1", [&] { erase(0, 2 * kBlock); });
  EXPECT_TRUE(killed(status));
  std::string content = vtest::read_file(kDev);
  // Half of the two-block range is erased: block 0 is all FF, and block 1 still holds data.
  EXPECT_EQ(content.substr(0, kBlock), std::string(kBlock, '\xFF'));
  EXPECT_EQ(content.substr(kBlock, 8), data);
  // Reads and other devices are no kill points; every change is counted.
  status = in_child("kill-flash@/dev/mtd2:1", [&] {
    write_at(40, data);
    char c;
    with_dev(O_RDONLY, [&](int fd) { return VEXADevRead(fd, &c, 1); });
  });
  // The rule names /dev/mtd2, which is never changed, and reads are not changes, so the child
  // exits normally.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::unsetenv(VEXA_FLASHSIM_COUNT_ENV);
  // Every change is logged, including the one a kill stops. The first child logs 2 writes, the
  // second child 2, the parent's write at kBlock 1, then the torn erase, then the last child's
  // write: 5 writes, an erase and a write.
  EXPECT_EQ(vtest::read_file("/tmp/ops"),
            "write /dev/mtd1\nwrite /dev/mtd1\nwrite /dev/mtd1\nwrite /dev/mtd1\nwrite "
            "/dev/mtd1\nerase /dev/mtd1\nwrite /dev/mtd1\n");
}

TEST_F(FlashSim, TornImageCopyHoldsHalfTheFile) {
  write_file("/tmp/image", std::string(1000, 'i'));
  write_file("/tmp/target", std::string(3000, 'o'));
  int status = in_child("tear-copy@/tmp/target:1", [] { VEXAFileCopy("/tmp/image", "/tmp/target"); });
  EXPECT_TRUE(killed(status));
  // The 3000-byte target is gone. It holds exactly half the 1000-byte image, 500 bytes.
  EXPECT_EQ(vtest::read_file("/tmp/target"), std::string(500, 'i'));
  // The same copy without rules returns 0 and leaves the whole image.
  EXPECT_EQ(VEXAFileCopy("/tmp/image", "/tmp/target"), 0);
  EXPECT_EQ(vtest::read_file("/tmp/target"), std::string(1000, 'i'));
}

// A rule that can never fire stops the process at its first simulated
// operation, before the operation changes anything: a test naming a fault
// never passes on a fault that was not injected.
TEST_F(FlashSim, MalformedRuleAbortsBeforeTheOperation) {
  // An unknown operation, a zero count, a missing count, trailing junk after the count, and an
  // empty count after an otherwise valid rule.
  for (const char *rules : {"bogus:1", "erase@/dev/mtd1:0", "erase@/dev/mtd1", "write:1x",
                            "erase@/dev/mtd1:1,read:"}) {
    SCOPED_TRACE(rules);
    ::setenv(VEXA_FLASHSIM_FAULTS_ENV, rules, 1);
    // EXPECT_EXIT runs the erase in a death-test child. The abort must carry "malformed rule", and
    // the device file must stay all 0x5A.
    EXPECT_EXIT(erase(0, kBlock), ::testing::KilledBySignal(SIGABRT), "malformed rule");
    EXPECT_EQ(vtest::read_file(kDev), std::string(2 * kBlock, '\x5A'));
  }
}

// The device-time file after some charges, as the simulator writes it.
std::string device_time(unsigned long blocks, unsigned long erase_us, unsigned long bytes,
                        unsigned long program_us, unsigned long ns_rest) {
  // The five totals, always in this order, one per line.
  std::ostringstream out;
  out << "erase_blocks " << blocks << "\nerase_us " << erase_us << "\nprogram_bytes " << bytes
      << "\nprogram_us " << program_us << "\nprogram_ns_rest " << ns_rest << "\n";
  return out.str();
}

// Clears the timing, device-time and fault variables after each test, so none carries over to
// later tests.
class FlashSimTiming : public FlashSim {
 protected:
  void TearDown() override {
    ::unsetenv(VEXA_FLASHSIM_TIMING_ENV);
    ::unsetenv(VEXA_FLASHSIM_DEVICE_TIME_ENV);
    ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
  }
};

// Each step adds its charge to the totals of the steps before it; the
// per-byte rate leaves sub-microsecond rests that must carry, not vanish.
TEST_F(FlashSimTiming, ErasesAndWritesAddUpTheirDeviceTimeAcrossProcesses) {
  ::setenv(VEXA_FLASHSIM_TIMING_ENV, "erase_us_per_block=1000,program_ns_per_byte=300", 1);
  ::setenv(VEXA_FLASHSIM_DEVICE_TIME_ENV, "/tmp/device-time", 1);
  // Profile: 1000 us per erased block and 300 ns per programmed byte. Totals persist in the file,
  // so charges made in child processes add to the parent's.
  const std::string eight(8, '\x11');
  // A label for the trace, the action to run, and the expected file contents after it.
  struct Step {
    const char *what;
    std::function<void()> run;
    std::string totals;
  } steps[] = {
      {"erase of 2 blocks", [&] { EXPECT_EQ(erase(0, 2 * kBlock), 0); },
       device_time(2, 2000, 0, 0, 0)},
      {"write of 3 bytes", [&] { EXPECT_EQ(write_at(0, "abc"), 3); },
       device_time(2, 2000, 3, 0, 900)},
      {"write of 5 bytes, rest carried", [&] { EXPECT_EQ(write_at(100, "defgh"), 5); },
       device_time(2, 2000, 8, 2, 400)},
      {"write cut short at the end: 2 of 4 bytes", [&] { EXPECT_EQ(write_at(2 * kBlock - 2, "ijkl"), 2); },
       device_time(2, 2000, 10, 3, 0)},
      {"erase of 1 block", [&] { EXPECT_EQ(erase(kBlock, kBlock), 0); },
       device_time(3, 3000, 10, 3, 0)},
      {"misaligned erase: nothing", [&] { EXPECT_EQ(erase(1, kBlock), -1); },
       device_time(3, 3000, 10, 3, 0)},
      {"failing write and erase: nothing",
       [&] {
         ::setenv(VEXA_FLASHSIM_FAULTS_ENV, "write:1,erase:1", 1);
         EXPECT_EQ(write_at(0, eight), -1);
         EXPECT_EQ(erase(0, kBlock), -1);
         ::unsetenv(VEXA_FLASHSIM_FAULTS_ENV);
       },
       device_time(3, 3000, 10, 3, 0)},
      {"torn write in a child: half its bytes",
       [&] { EXPECT_TRUE(killed(in_child("tear-write:1", [&] { write_at(200, eight); }))); },
       device_time(3, 3000, 14, 4, 200)},
      {"torn erase in a child: half its time, no block",
       [&] { EXPECT_TRUE(killed(in_child("tear-erase:1", [&] { erase(0, 2 * kBlock); }))); },
       device_time(3, 4000, 14, 4, 200)},
      {"lock, unlock and resize: nothing",
       [&] {
         erase_info_user e{0, 2 * kBlock};
         EXPECT_EQ(request(MEMLOCK, &e), 0);
         EXPECT_EQ(request(MEMUNLOCK, &e), 0);
         VEXA_MTD_PART_SIZE ps{};
         ps.size = 3 * kBlock;
         EXPECT_EQ(request(VEXA_MTD_REQ_PART_SIZE, &ps), 0);
       },
       device_time(3, 4000, 14, 4, 200)},
  };
  // After every step the file is read back and compared whole. Trace: 3 bytes give 900 ns, kept as
  // a rest. 5 more give 1500+900=2400 ns, i.e. 2 us rest 400. The 2 bytes that fit give 600+400,
  // i.e. 3 us rest 0. A torn 8-byte write charges 4 bytes, 1200 ns. A torn two-block erase charges
  // 1000 us but no block.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(vtest::read_file("/tmp/device-time"), step.totals);
  }
}

TEST_F(FlashSimTiming, NorParallelProfileChargesOneSecondABlockAndTenMicrosecondsAWord) {
  ::setenv(VEXA_FLASHSIM_TIMING_ENV, "nor-parallel", 1);
  ::setenv(VEXA_FLASHSIM_DEVICE_TIME_ENV, "/tmp/device-time", 1);
  // Two blocks at one second each: 2'000'000 us.
  ASSERT_EQ(erase(0, 2 * kBlock), 0);
  // 2*kBlock = 131072 bytes. At ten microseconds a word this comes to 655'360 us, with a two-byte
  // word and no rest.
  ASSERT_EQ(write_at(0, std::string(2 * kBlock, '\0')), static_cast<ssize_t>(2 * kBlock));
  EXPECT_EQ(vtest::read_file("/tmp/device-time"), device_time(2, 2'000'000, 2 * kBlock, 655'360, 0));
}

TEST_F(FlashSimTiming, WithoutBothVariablesNothingIsCharged) {
  // A profile without a file, or a file without a profile: no file written.
  for (bool profile : {true, false}) {
    SCOPED_TRACE(profile ? "profile only" : "file only");
    if (profile) {
      ::setenv(VEXA_FLASHSIM_TIMING_ENV, "nor-parallel", 1);
      ::unsetenv(VEXA_FLASHSIM_DEVICE_TIME_ENV);
    } else {
      ::unsetenv(VEXA_FLASHSIM_TIMING_ENV);
      ::setenv(VEXA_FLASHSIM_DEVICE_TIME_ENV, "/tmp/device-time", 1);
    }
    ASSERT_EQ(erase(0, kBlock), 0);
    ASSERT_EQ(write_at(0, "abc"), 3);
    EXPECT_NE(::access("/tmp/device-time", F_OK), 0);
  }
}

TEST_F(FlashSimTiming, MalformedProfileAborts) {
  ::setenv(VEXA_FLASHSIM_DEVICE_TIME_ENV, "/tmp/device-time", 1);
  // An unknown profile name, an empty value, trailing junk after a number, and an unknown key
  // after a valid one.
  for (const char *profile : {"nor", "erase_us_per_block=", "program_ns_per_byte=1x",
                              "erase_us_per_block=1,speed=2"}) {
    SCOPED_TRACE(profile);
    ::setenv(VEXA_FLASHSIM_TIMING_ENV, profile, 1);
    EXPECT_EXIT(erase(0, kBlock), ::testing::KilledBySignal(SIGABRT), "malformed profile");
  }
}

TEST(MtdBufferSyscall, ThisKernelAnswersEnosys) {
  // Under qemu-arm the call reaches ARM Linux's system call 405,
  // clock_adjtime64: with the unused arguments zero it fails (no time
  // adjustment to read) and changes nothing.
  const int expected = vtest::emulator().empty() ? ENOSYS : EFAULT;
  // Both flag values must fail the same way.
  for (int flag : {1, 0}) {
    errno = 0;
    EXPECT_EQ(VEXAMtdBufferSyscall(flag), -1);
    EXPECT_EQ(errno, expected) << flag;
  }
}

}  // namespace
