// Saving one task of the task scheduler into stores of 10, 1,000 and 10,000
// tasks: the store rewritten (persistent and working copy) and the crontab's
// task lines regenerated, under the store's lock.
//
// Baseline (the floor of that work): read the store once and put the
// store's bytes (twice) and the crontab's bytes in place through the rewrite
// protocol (temporary file beside the target, fsync, rename), as many times
// as a save puts a file in place.
//
// The scheduler works on its fixed paths, so the program moves into a
// private mount namespace with tmpfs over /tmp, /etc and /usr (which then
// holds only /usr/vexa/etc: no task plugins are found); nothing of the host
// is touched, and syslog lines go nowhere.
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <vexasched/vexasched.h>

#include "bench/private_tmp.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/rewrite.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::perror(what);
    std::exit(1);
  }
}

// The allocator keeps the blocks of a save for the next one, whatever ran
// before: glibc raises its thresholds for mapping and trimming with the
// largest block freed so far, so a size measured after a larger one would
// otherwise run without page faults and the same size measured first with
// them. Fixed thresholds (the largest mapping threshold glibc allows) give
// every benchmark the steady state of a long run.
void steady_allocator() {
  check(::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1,
        "mallopt");
}

void setup_root() {
  static bool done = [] {
    steady_allocator();
    const char *failed = benchroot::enter_private_tmp("size=512m");
    check(failed == nullptr, failed);
    check(::mount("tmpfs", "/etc", "tmpfs", 0, "size=64m") == 0, "tmpfs /etc");
    check(::mount("tmpfs", "/usr", "tmpfs", 0, "size=512m") == 0, "tmpfs /usr");
    check(::mkdir("/usr/vexa", 0755) == 0 && ::mkdir("/usr/vexa/etc", 0755) == 0, "/usr/vexa/etc");
    return true;
  }();
  (void)done;
}

// A store of n daily tasks (ids 1..n), the crontab with their lines.
void make_store(long n) {
  setup_root();
  std::string store;
  char buf[1024];
  for (long id = 1; id <= n; ++id) {
    std::snprintf(buf, sizeof buf,
                  "\n[%ld]\nid=%ld\nname=Backup task %ld\nowner=1024\nrun hour=%ld\nrun min=%ld\n"
                  "repeat hour=0\nlast work hour=0\nstart year=2026\nstart month=1\nstart day=1\n"
                  "app=VEXA.KRT.BackupApp.NetBackup\napp name=#backup:app_name#\napp args=\n"
                  "action=#netbackup:netbkp_subject#\nedit dialog=VEXA.KRT.TaskScheduler.EditDialog\n"
                  "edit form=\nweek=1111111\n"
                  "cmd=L3Vzci92ZXhhL2Jpbi92ZXhhYmtwIC0tdGFzaz0xMjM0\nstate=enabled\ntype=daily\n"
                  "listable=1\ncan edit name=1\ncan edit owner=1\ncan run from ui=1\n"
                  "can delete from ui=1\ncan edit from ui=1\ncan run app same time=1\n"
                  "can run task same time=0\nsimple edit form=0\n",
                  id, id, id, id % 24, id % 60);
    store += buf;
  }
  for (const char *path : {"/tmp/scheduled_tasks", "/usr/vexa/etc/scheduled_tasks"}) {
    FILE *f = std::fopen(path, "w");
    check(f && std::fwrite(store.data(), 1, store.size(), f) == store.size() && std::fclose(f) == 0,
          "store");
  }
  FILE *f = std::fopen("/etc/crontab", "w");
  check(f && std::fputs("SHELL=/bin/sh\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\n", f) >= 0 &&
            std::fclose(f) == 0,
        "crontab");
  check(VEXASchedSyncCrontab() == 0, "first sync");
}

// Untimed rounds before each measurement: the allocator's heap and the
// files' pages are in place when the clock starts.
constexpr int kWarmUp = 3;

void SaveOurs(benchmark::State &state) {
  const long n = state.range(0);
  make_store(n);
  PVEXA_SCHED_TASK task = VEXASchedTaskAlloc();
  check(task && VEXASchedTaskLoad(n / 2 + 1, task) == 0, "load");
  unsigned long minute = 0;
  auto save = [&] {
    VEXASchedTaskSetRunMin(task, minute++ % 60);
    check(VEXASchedTaskSave(task) == 0, "save");
  };
  for (int i = 0; i < kWarmUp; ++i) save();
  for (auto _ : state) save();
  VEXASchedTaskFree(task);
  state.counters["tasks"] = static_cast<double>(n);
}

bool put_in_place(const char *path, std::string_view bytes) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  vexa::Rewrite rw;
  return rw.create(path, st) && rw.write(bytes) && rw.commit();
}

void SaveBaseline(benchmark::State &state) {
  const long n = state.range(0);
  make_store(n);
  check(VEXASchedSyncCrontab() == 0, "sync");
  std::string crontab;
  {
    vexa::SourceFile src;
    check(vexa::read_text(src, "/etc/crontab", 0), "read crontab");
    crontab.assign(src.text());
  }
  auto save = [&] {
    vexa::SourceFile src;
    check(vexa::read_text(src, "/tmp/scheduled_tasks", 0), "read store");
    check(put_in_place("/usr/vexa/etc/scheduled_tasks", src.text()), "persistent");
    check(put_in_place("/tmp/scheduled_tasks", src.text()), "store");
    check(put_in_place("/etc/crontab", crontab), "crontab");
  };
  for (int i = 0; i < kWarmUp; ++i) save();
  for (auto _ : state) save();
  state.counters["tasks"] = static_cast<double>(n);
}

}  // namespace

BENCHMARK(SaveOurs)->Name("Sched/save_task/ours")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveBaseline)->Name("Sched/save_task/baseline")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
