// Staging the root-file-system archive: UPDTStageSystemArchive decompressing
// a 256 MiB xz archive onto the volume (driver, shell and xz, reporting
// progress meanwhile), against `xz -cd` of the same archive alone.
//
// Then the same root file system (64 MiB of tar as a system's /usr/lib packs,
// compressed as mkupdate does: xz -6, or zstd -19 with its checksum) staged
// from xz and from zstd, each against its own decompressor alone
// (Staging/rootfs_xz, Staging/rootfs_zstd), and the two stagings side by side
// (Staging/rootfs_zstd_vs_xz: ours is zstd, the baseline xz).
//
// Both sides run as fresh processes and are timed by wall clock (manual
// time): the work is done by child processes, not by the benchmark's own
// CPU. The driver side also reports its peak resident memory (VmHWM), which
// must stay under 8 MiB whatever the archive size.
//
// Everything runs in a private mount namespace with a tmpfs over /tmp (the
// progress file, the archive, the volume) and the system log silenced, so
// nothing of the host is touched. Needs root (as the tests do).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/private_tmp.h"
#include "updater/globals.h"
#include "updater/staging.h"

namespace {

constexpr uint64_t kArchiveBytes = 256ull << 20;
constexpr long kPeakLimitKiB = 8 * 1024;

struct Workspace {
  std::string upd = "/tmp/staging_bench/upd";
  std::string vol = "/tmp/staging_bench/vol";
  std::string archive = upd + "/hda1.tgz";
  uint64_t rawBytes = 0;
};

void check(bool ok, const std::string &what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Random bytes: xz stores them nearly unchanged, so the decompression is as
// fast as it gets and any overhead of the driver shows in the ratio.
void write_raw(FILE *out, uint64_t bytes) {
  std::vector<unsigned char> buf(1 << 20);
  uint64_t x = 88172645463325252ull;
  for (uint64_t done = 0; done < bytes;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), bytes - done));
    for (size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      buf[i] = static_cast<unsigned char>(x >> 24);
    }
    check(std::fwrite(buf.data(), 1, n, out) == n, "write raw data");
    done += n;
  }
}

uint64_t compress(const std::string &path, uint64_t rawBytes) {
  std::string cmd = "xz -0 -c > '" + path + "'";
  FILE *p = ::popen(cmd.c_str(), "w");
  check(p != nullptr, "popen xz");
  write_raw(p, rawBytes);
  check(::pclose(p) == 0, "xz");
  struct stat st;
  check(::stat(path.c_str(), &st) == 0, "stat archive");
  return static_cast<uint64_t>(st.st_size);
}

void private_tmp() {
  static const bool entered = [] {
    // syslog() finds no socket at /dev/log and drops the driver's lines.
    const char *failed = benchroot::enter_private_tmp("size=2g");
    check(failed == nullptr, failed ? failed : "");
    return true;
  }();
  (void)entered;
}

const Workspace &workspace() {
  static Workspace *ws = [] {
    private_tmp();
    auto *w = new Workspace;
    check(std::system(("mkdir -p " + w->upd + " " + w->vol).c_str()) == 0, "mkdir");
    w->rawBytes = kArchiveBytes;
    uint64_t got = compress(w->archive, w->rawBytes);
    std::fprintf(stderr, "archive %.1f MiB, unpacked %.1f MiB\n", static_cast<double>(got) / (1 << 20),
                 static_cast<double>(w->rawBytes) / (1 << 20));
    return w;
  }();
  return *ws;
}

constexpr uint64_t kRootfsBytes = 64ull << 20;

// The root file system in both formats, each in its own update directory.
struct Rootfs {
  std::string vol = "/tmp/staging_bench/vol";
  std::string xz = "/tmp/staging_bench/rootfs_xz";
  std::string zstd = "/tmp/staging_bench/rootfs_zstd";
  uint64_t rawBytes = kRootfsBytes;
};

uint64_t file_size(const std::string &path) {
  struct stat st;
  check(::stat(path.c_str(), &st) == 0, "stat " + path);
  return static_cast<uint64_t>(st.st_size);
}

const Rootfs &rootfs() {
  static Rootfs *rs = [] {
    private_tmp();
    auto *r = new Rootfs;
    const std::string tar = "/tmp/staging_bench/rootfs.tar";
    // Programs, libraries and data as a system holds them, in name order,
    // cut at 64 MiB (the tar is only decompressed, never unpacked).
    check(std::system(("mkdir -p " + r->vol + " " + r->xz + " " + r->zstd +
                       " && { tar --sort=name -cf - -C / usr/lib 2>/dev/null || true; } | head -c " +
                       std::to_string(r->rawBytes) + " > " + tar)
                          .c_str()) == 0,
              "rootfs tar");
    check(file_size(tar) == r->rawBytes, "rootfs tar smaller than 64 MiB");
    check(std::system(("xz -T6 -6 -c " + tar + " > " + r->xz + "/hda1.tgz && zstd -q -T6 -19 --check -c " +
                       tar + " > " + r->zstd + "/hda1.tgz && rm " + tar)
                          .c_str()) == 0,
          "compress rootfs");
    const double x = static_cast<double>(file_size(r->xz + "/hda1.tgz"));
    const double z = static_cast<double>(file_size(r->zstd + "/hda1.tgz"));
    std::fprintf(stderr, "rootfs %.1f MiB: xz %.2f MiB, zstd %.2f MiB (%.3f of xz)\n",
                 static_cast<double>(r->rawBytes) / (1 << 20), x / (1 << 20), z / (1 << 20), z / x);
    return r;
  }();
  return *rs;
}

// Runs argv as a child and waits; wall time in seconds. `out` gets its stdout.
double run_timed(const std::vector<std::string> &args, std::string *out) {
  int pipefd[2];
  check(::pipe2(pipefd, O_CLOEXEC) == 0, "pipe");
  std::vector<char *> argv;
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  char buf[256];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) {
    if (out) out->append(buf, static_cast<size_t>(n));
  }
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child " + args[0]);
  return secs;
}

void StageOurs(benchmark::State &state) {
  try {
    const Workspace &w = workspace();
    long peak = 0;
    for (auto _ : state) {
      (void)::unlink((w.vol + "/VexaUpgrade.tar").c_str());
      std::string out;
      // This program again, by its inode: /tmp may hide its path.
      state.SetIterationTime(run_timed(
          {"/proc/self/exe", "--stage", w.upd, w.vol, std::to_string(w.rawBytes / 1024)}, &out));
      long kib = std::strtol(out.c_str(), nullptr, 10);
      if (kib > peak) peak = kib;
    }
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
    std::fprintf(stderr, "driver peak resident memory: %ld KiB\n", peak);
    if (peak >= kPeakLimitKiB) state.SkipWithError("driver peak memory is 8 MiB or more");
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
  }
}

void StageBaseline(benchmark::State &state) {
  try {
    const Workspace &w = workspace();
    for (auto _ : state) {
      (void)::unlink((w.vol + "/VexaUpgrade.tar").c_str());
      state.SetIterationTime(run_timed(
          {"/bin/sh", "-c", "xz -cd '" + w.archive + "' > '" + w.vol + "/VexaUpgrade.tar'"},
          nullptr));
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
  }
}

// Stages the root file system of `upd` (one of rootfs()'s directories).
void StageRootfs(benchmark::State &state, bool zstd) {
  try {
    const Rootfs &r = rootfs();
    const std::string &upd = zstd ? r.zstd : r.xz;
    for (auto _ : state) {
      (void)::unlink((r.vol + "/VexaUpgrade.tar").c_str());
      state.SetIterationTime(run_timed(
          {"/proc/self/exe", "--stage", upd, r.vol, std::to_string(r.rawBytes / 1024)}, nullptr));
    }
    state.counters["archive_bytes"] = static_cast<double>(file_size(upd + "/hda1.tgz"));
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
  }
}

// Its decompressor alone, as the shell runs it.
void DecompressRootfs(benchmark::State &state, bool zstd) {
  try {
    const Rootfs &r = rootfs();
    const std::string archive = (zstd ? r.zstd : r.xz) + "/hda1.tgz";
    const std::string program = zstd ? "zstd -dc '" : "xz -cd '";
    for (auto _ : state) {
      (void)::unlink((r.vol + "/VexaUpgrade.tar").c_str());
      state.SetIterationTime(
          run_timed({"/bin/sh", "-c", program + archive + "' > '" + r.vol + "/VexaUpgrade.tar'"}, nullptr));
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
  }
}

// The driver's side in a fresh process: stage, then print VmHWM in KiB.
int stage_main(const char *upd, const char *vol, const char *extractKB) {
  std::snprintf(gszUpdateDir, sizeof gszUpdateDir, "%s", upd);
  std::snprintf(gszVolume, sizeof gszVolume, "%s", vol);
  UPDT_VERSION v{};
  v.extractSize = std::strtoll(extractKB, nullptr, 10);
  if (UPDTStageSystemArchive(&v, 1) != 0) return 1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
  }
  return 0;
}

}  // namespace

BENCHMARK(StageOurs)->Name("Staging/xz_256MiB/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StageBaseline)->Name("Staging/xz_256MiB/baseline")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (argc == 5 && std::strcmp(argv[1], "--stage") == 0) return stage_main(argv[2], argv[3], argv[4]);
  const struct {
    const char *name;
    void (*run)(benchmark::State &, bool);
    bool zstd;
  } rootfsFigures[] = {
      {"Staging/rootfs_xz/ours", StageRootfs, false},
      {"Staging/rootfs_xz/baseline", DecompressRootfs, false},
      {"Staging/rootfs_zstd/ours", StageRootfs, true},
      {"Staging/rootfs_zstd/baseline", DecompressRootfs, true},
      {"Staging/rootfs_zstd_vs_xz/ours", StageRootfs, true},
      {"Staging/rootfs_zstd_vs_xz/baseline", StageRootfs, false},
  };
  for (const auto &f : rootfsFigures) {
    benchmark::RegisterBenchmark(f.name, f.run, f.zstd)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
