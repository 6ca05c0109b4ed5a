// The manifest check of a 256 MiB update package (every file hashed with
// SHA-256 and compared with manifest.sha256) against sha256sum of the same
// files. Goal: at most 1.1 times sha256sum's wall time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/internal/fd.h"
#include "updater/internal/update_signature.h"

namespace {

namespace fs = std::filesystem;

// The package: the shapes of a real update, 256 MiB in all.
struct Package {
  // Temporary directory holding the package; the destructor deletes it with everything in it.
  std::string dir;
  // Text of manifest.sha256 exactly as sha256sum wrote it; this is what check_manifest verifies.
  std::string manifest;
  // Package-relative paths in shapes order, passed to sha256sum as arguments.
  std::vector<std::string> files;

  Package() {
    char tmpl[] = "/tmp/manifest_bench.XXXXXX";
    const char *tmp = ::getenv("TMPDIR");
    // TMPDIR is used when it is set and non-empty, otherwise /tmp.
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/manifest_bench.XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> t(base.begin(), base.end());
    t.push_back('\0');
    dir = ::mkdtemp(t.data()) ? t.data() : tmpl;
    // 224 + 16 + 8 + 4 × 2 MiB comes to 256 MiB; d.spk's missing 8192 bytes are made up by the two
    // 4096-byte files, so the total is exactly 256 MiB.
    const std::pair<const char *, size_t> shapes[] = {
        {"hda1.tgz", 224u << 20}, {"rd.bin", 16u << 20},          {"zImage", 8u << 20},
        {"packages/a.spk", 2u << 20}, {"packages/b.spk", 2u << 20}, {"packages/c.spk", 2u << 20},
        {"packages/d.spk", (2u << 20) - 8192}, {"VERSION", 4096},   {"checksum.vexa", 4096}};
    fs::create_directories(dir + "/packages");
    // The state must be nonzero: xorshift started from zero produces only zeros.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    // 2^17 eight-byte words, so each refill makes 1 MiB of data.
    std::vector<uint64_t> block(1 << 17);
    for (const auto &[name, size] : shapes) {
      std::ofstream out(dir + "/" + name, std::ios::binary);
      for (size_t done = 0; done < size;) {
        for (uint64_t &w : block) {  // xorshift: bytes no compressor or cache helps with
          x ^= x << 13;
          x ^= x >> 7;
          x ^= x << 17;
          w = x;
        }
        // The last chunk is cut short; a 4096-byte file writes only the first 4096 bytes of one
        // block.
        size_t n = std::min(size - done, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(n));
        done += n;
      }
      files.push_back(name);
    }
    // Because of the cd, the manifest lists paths relative to dir, matching files.
    std::string cmd = "cd '" + dir + "' && sha256sum";
    for (const auto &f : files) cmd += " '" + f + "'";
    cmd += " > manifest.sha256";
    // A failure is only reported here; CheckOurs then stops with check_manifest's error.
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "manifest_bench: sha256sum failed\n");
    std::ifstream in(dir + "/manifest.sha256", std::ios::binary);
    manifest.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~Package() { fs::remove_all(dir); }
};

Package &package() {
  // The package is built once, on first use, outside any timed loop, and both benchmarks share it.
  static Package p;
  return p;
}

void CheckOurs(benchmark::State &state) {
  Package &p = package();
  vexa::UniqueFd dir(::open(p.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (auto _ : state) {
    std::string why = updt::check_manifest(dir.get(), p.manifest);
    // An empty string means every hash matched.
    if (!why.empty()) state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (256 << 20));
}

void CheckBaseline(benchmark::State &state) {
  Package &p = package();
  // The "--" keeps any file name from being read as an option.
  std::vector<std::string> args = {"sha256sum", "--"};
  args.insert(args.end(), p.files.begin(), p.files.end());
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      if (::chdir(p.dir.c_str()) != 0) _exit(127);
      ::execvp("sha256sum", argv.data());
      // _exit skips static destructors, which would otherwise run ~Package in the child and delete
      // the package.
      _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any nonzero status, whether from the exit code or a signal, counts as failure.
    if (status != 0) state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (256 << 20));
}

}  // namespace

// Wall time: the baseline's work is done by a child process.
BENCHMARK(CheckOurs)->Name("Manifest/check_256MiB/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
// Real time is needed because the hashing runs in a child process, whose CPU time the parent's
// clock does not count.
BENCHMARK(CheckBaseline)
    ->Name("Manifest/check_256MiB/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
