// The fault matrix of flash programming and rollback, end to end: every
// simulator fault kind x partition x occurrence, during the programming and
// during the rollback, once (a passing fault) and from then on (a lasting
// one). Every run is made to roll back: the update's archive is damaged, so
// staging fails after the flash was written.
//
// After every run:
//   - the fault struck in the phase its occurrence was chosen for (a rule for
//     the rollback leaves the programming alone);
//   - the failure is reported (nonzero status, the negated result last in
//     the progress file): nothing passes for success;
//   - a rollback that reports success left the flash byte for byte as before;
//   - whenever the flash is not back to old, "b@ckup" is kept and holds the
//     old content of every partition that differs.
//
// ctest runs a representative slice: the first and the last occurrence of
// each operation in each phase. VEXA_FLASH_MATRIX=full sweeps every
// occurrence (tests/updater/run-flash-matrix).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"
#include "bootmedia/flash_patch.h"
#include "platform/flash_sim.h"
#include "sandbox/logged.h"

namespace {

using vtest::logged_containing;

using updtest::Appliance;
using updtest::Boot;

const std::string kDir = Appliance::kUpdateDir;
constexpr uint32_t B = btest::kBlock;
// The update's images (appliance_fixture.cpp) and the partitions they go to.
constexpr uint64_t kZImage = 6 * B + 123, kRamdisk = 7 * B, kPartition = 8 * B;
constexpr uint64_t kRestoreChunk = 131072;

uint64_t chunks(uint64_t bytes, uint64_t chunk) { return (bytes + chunk - 1) / chunk; }

// Operations of one kind on one partition device in each phase: the
// programming (resize; unlock and erase each with their geometry request;
// the partition compared with the image block by block before the erase;
// the image written in 16 KiB and read back in 8 KiB) and the restore (the
// same steps with the saved whole partition, 128 KiB at a time). Every block
// the image goes to differs from the old content, so each phase erases once.
struct Counts {
  int programming, rollback;
  // Operations of the kind before the programming: the description of the
  // backup reads each saved device's size (one geometry request).
  int before = 0;
};

Counts counts(const std::string &kind, uint64_t image) {
  const int w = static_cast<int>(chunks(image, UPDT_WRITE_CHUNK));
  const int r = static_cast<int>(chunks(image, UPDT_VERIFY_CHUNK));
  const int rw = static_cast<int>(chunks(kPartition, kRestoreChunk));
  if (kind == "write" || kind == "corrupt") return {w, rw};
  const int blocks = static_cast<int>(kPartition / B);
  if (kind == "read") return {blocks + r, blocks + rw};
  if (kind == "getinfo") return {2, 2, 1};
  if (kind == "ioctl") return {5, 5, 1};
  return {1, 1};  // erase, unlock, resize
}

struct Figures {
  int runs = 0, reported = 0, rollbacks_ok = 0, identical_after_ok = 0, not_old = 0,
      kept_when_not_old = 0, hit_programming = 0, hit_rollback = 0;
  void print(const std::string &what) const {
    std::printf(
        "MATRIX %-8s runs=%d failures_reported=%d rollback_ok=%d identical_after_ok=%d "
        "not_old=%d backup_kept_when_not_old=%d fault_in_programming=%d fault_in_rollback=%d\n",
        what.c_str(), runs, reported, rollbacks_ok, identical_after_ok, not_old,
        kept_when_not_old, hit_programming, hit_rollback);
  }
};

// The phase a rule is written for: its occurrence falls in the programming
// or in the rollback.
enum class Phase { kProgramming, kRollback };

void run_one(const std::string &rule, Phase phase, Figures &f) {
  SCOPED_TRACE(rule);
  Appliance a(Boot::kStandardFlash);
  a.add_update(updtest::newer_update());
  a.sb.write(kDir + "/hda1.tgz", "not an xz archive");
  const auto before = a.flash();
  a.env[VEXA_FLASHSIM_FAULTS_ENV] = rule;

  updtest::Outcome o = a.run();
  const auto after = a.flash();
  ++f.runs;

  const bool reported = o.status != 0 && !o.progress.empty() &&
                        o.progress.back().substr(1) == ":-" + std::to_string(o.status);
  EXPECT_TRUE(reported) << "status " << o.status;
  f.reported += reported;
  const bool rollback_ok = !logged_containing(o.syslog, "UPDTRollBack() fail");
  const bool old = btest::same_flash(after, before);
  if (rollback_ok) {
    ++f.rollbacks_ok;
    EXPECT_TRUE(old) << "rollback reported success, flash differs";
    f.identical_after_ok += old;
  }
  if (!old) {
    ++f.not_old;
    bool kept = true;
    for (const btest::FlashPart &p : btest::standard_layout()) {
      if (after.at(p.dev) == before.at(p.dev)) continue;
      const std::string saved = kDir + "/b@ckup/mtd_" + p.name;
      kept = kept && a.sb.exists(saved) && a.sb.read(saved) == before.at(p.dev);
    }
    EXPECT_TRUE(kept) << "flash not back to old and no complete backup";
    f.kept_when_not_old += kept;
    EXPECT_TRUE(logged_containing(o.syslog, "the saved partitions stay in /volume1/upd@te/b@ckup"));
  }
  // Where the fault struck: a retried or failed programming, a retried or
  // failed restore. Every run fails anyway (the archive is damaged), so only
  // this tells a fault that fired from a rule that never did (a wrong
  // occurrence count): it must strike in the phase it was written for, and a
  // rule for the rollback leaves the programming alone.
  const bool hit_programming =
      logged_containing(o.syslog, "Try to Erase MTD Partition(/dev/mtd1), [1/3]") ||
      logged_containing(o.syslog, "Try to Erase MTD Partition(/dev/mtd2), [1/3]") ||
      logged_containing(o.syslog, "fail to patch new binaries!!");
  const bool hit_rollback = logged_containing(o.syslog, "Try to Recover MTD Partition(/dev/mtd1), [1/3]") ||
                            logged_containing(o.syslog, "Try to Recover MTD Partition(/dev/mtd2), [1/3]") ||
                            !rollback_ok;
  if (phase == Phase::kProgramming) {
    EXPECT_TRUE(hit_programming) << "the fault did not strike the programming";
  } else {
    EXPECT_FALSE(hit_programming) << "a fault for the rollback struck the programming";
    EXPECT_TRUE(hit_rollback) << "the fault did not strike the rollback";
  }
  f.hit_programming += hit_programming;
  f.hit_rollback += hit_rollback;
}

bool full() {
  const char *v = std::getenv("VEXA_FLASH_MATRIX");
  return v && std::string(v) == "full";
}

// Occurrences of one kind on one device: first and last of each phase, or all.
std::vector<int> occurrences(const Counts &c) {
  const int first = c.before + 1, total = c.before + c.programming + c.rollback;
  if (full()) {
    std::vector<int> all;
    for (int n = first; n <= total; ++n) all.push_back(n);
    return all;
  }
  std::vector<int> picked = {first, c.before + c.programming, c.before + c.programming + 1, total};
  std::vector<int> out;
  for (int n : picked) {
    if (out.empty() || out.back() != n) out.push_back(n);
  }
  return out;
}

void matrix(const std::string &kind) {
  Figures f;
  const std::map<std::string, uint64_t> devices = {{"/dev/mtd1", kZImage},
                                                   {"/dev/mtd2", kRamdisk}};
  for (const auto &[dev, image] : devices) {
    const Counts c = counts(kind, image);
    for (int n : occurrences(c)) {
      const std::string rule = kind + "@" + dev + ":" + std::to_string(n);
      const Phase phase = n <= c.before + c.programming ? Phase::kProgramming : Phase::kRollback;
      run_one(rule, phase, f);  // one failing operation
      run_one(rule + "+", phase, f);  // that one and every later one
    }
  }
  f.print(kind);
}

TEST(FlashMatrix, Erase) { matrix("erase"); }
TEST(FlashMatrix, Write) { matrix("write"); }
TEST(FlashMatrix, Corrupt) { matrix("corrupt"); }
TEST(FlashMatrix, Read) { matrix("read"); }
TEST(FlashMatrix, Unlock) { matrix("unlock"); }
TEST(FlashMatrix, Resize) { matrix("resize"); }
TEST(FlashMatrix, GetInfo) { matrix("getinfo"); }
TEST(FlashMatrix, Ioctl) { matrix("ioctl"); }

// Directory entries go to the FIS directory device: rows zImage and rd.gz
// while programming (1, 2), then while restoring (3, 4).
TEST(FlashMatrix, FisEntry) {
  Figures f;
  for (int n = 1; n <= 4; ++n) {
    const Phase phase = n <= 2 ? Phase::kProgramming : Phase::kRollback;
    run_one("fis@/dev/mtd7:" + std::to_string(n), phase, f);
    run_one("fis@/dev/mtd7:" + std::to_string(n) + "+", phase, f);
  }
  f.print("fis");
}

}  // namespace
