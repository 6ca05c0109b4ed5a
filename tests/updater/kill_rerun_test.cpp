// An update killed from outside at a random moment (as an impatient caller
// would end it: also while it saves the flash, writes its journal or stages
// the archive, between the simulator's kill points), then run again. The
// rerun always ends with the new system: a torn directory left by the kill
// is put back from the saved partitions first. Half the runs grow the kernel
// partition, so the directory entries of two partitions change one after the
// other and a kill in between tears the directory. The kill at every flash
// operation is the campaign of interrupted_update_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;
using Flash = std::map<std::string, std::string>;

const std::string kDir = Appliance::kUpdateDir;

Appliance &prepare(Appliance &a, bool grow) {
  a.add_update(updtest::newer_update());
  if (grow) {
    // Ten erase blocks: two borrowed from AllLib.tgz, rd.gz moved along.
    a.images["zImage"] = btest::pattern(10 * btest::kBlock - 5, 21);
    a.sb.write(kDir + "/zImage", a.images["zImage"]);
    a.sb.write(kDir + "/AllLib.tgz", btest::pattern(3 * btest::kBlock, 22));
  }
  return a;
}

// "old", "new", or the partitions that are neither / differ from old.
std::string state(const Flash &now, const Flash &old, const Flash &fresh) {
  if (btest::same_flash(now, old)) return "old";
  if (btest::same_flash(now, fresh)) return "new";
  std::string mixed = "mixed:";
  for (const auto &[dev, bytes] : now) {
    if (bytes == old.at(dev)) continue;
    mixed += " " + dev.substr(5) + (bytes == fresh.at(dev) ? "=new" : "=torn");
  }
  return mixed;
}

struct Reference {
  Flash old, fresh;
  // When the flash was first and last changed, from the start of the run.
  long first_ms = 0, last_ms = 0;
};

long modified_ns(const std::string &host) {
  struct stat st{};
  return ::stat(host.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec : 0;
}

// The flash before and after an undisturbed run, and the flash window of
// that run: a watcher notes when the partition files change.
Reference reference(bool grow) {
  Appliance a(Boot::kStandardFlash);
  prepare(a, grow);
  Reference r;
  r.old = a.flash();
  std::map<std::string, long> before;
  for (const std::string &dev : a.flashDevices) before[dev] = modified_ns(a.sb.host_path(dev));
  std::atomic<bool> done{false};
  const auto t0 = std::chrono::steady_clock::now();
  long first = -1, last = -1;
  std::thread watcher([&] {
    std::map<std::string, long> seen = before;
    while (!done) {
      for (auto &[dev, m] : seen) {
        long now = modified_ns(a.sb.host_path(dev));
        if (now == m) continue;
        m = now;
        long at = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - t0)
                                        .count());
        if (first < 0) first = at;
        last = at;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  updtest::Outcome o = a.run();
  done = true;
  watcher.join();
  EXPECT_EQ(o.status, 0);
  EXPECT_GE(first, 0);
  r.fresh = a.flash();
  r.first_ms = first;
  r.last_ms = last;
  std::printf("KILL window (%s): flash changed from %ld to %ld ms\n", grow ? "grow" : "same",
              first, last);
  return r;
}

void kills(int first, int count) {
  const Reference ref[2] = {reference(false), reference(true)};
  std::mt19937 rng(20261215u + static_cast<unsigned>(first));
  int rerun_new = 0;
  for (int i = first; i < first + count; ++i) {
    const bool grow = i % 2 == 1;
    const Reference &r = ref[grow];
    // Random moments in the flash window of the reference run, with a margin.
    std::uniform_int_distribution<long> at(r.first_ms > 50 ? r.first_ms - 50 : 0, r.last_ms + 50);
    const auto delay = std::chrono::milliseconds(at(rng));
    SCOPED_TRACE("kill " + std::to_string(i) + " after " + std::to_string(delay.count()) + " ms");

    Appliance a(Boot::kStandardFlash);
    prepare(a, grow);
    a.timeout = delay;
    updtest::Outcome killed = a.run();
    const Flash after_kill = a.flash();
    const std::string killed_state = state(after_kill, r.old, r.fresh);
    if (killed.status == 0) {
      EXPECT_EQ(killed_state, "new");
    }

    a.timeout = std::chrono::milliseconds(120000);
    updtest::Outcome rerun = a.run();
    const Flash after_rerun = a.flash();
    const std::string rerun_state = state(after_rerun, r.old, r.fresh);
    EXPECT_EQ(rerun.status, 0);
    EXPECT_EQ(rerun_state, "new");
    EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
    EXPECT_FALSE(a.sb.exists(kDir + "/update.journal"));
    if (rerun.status == 0 && rerun_state == "new") ++rerun_new;
    std::printf("KILL %2d %s after %4ld ms: status %3d, flash %s; rerun: status %d, flash %s\n", i,
                grow ? "grow" : "same", static_cast<long>(delay.count()), killed.status,
                killed_state.c_str(), rerun.status, rerun_state.c_str());
  }
  std::printf("KILLS %d-%d: rerun new %d of %d\n", first, first + count - 1, rerun_new, count);
}

TEST(KillRerun, Kills0To9) { kills(0, 10); }
TEST(KillRerun, Kills10To19) { kills(10, 10); }
TEST(KillRerun, Kills20To29) { kills(20, 10); }
TEST(KillRerun, Kills30To39) { kills(30, 10); }

}  // namespace
