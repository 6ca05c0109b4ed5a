// Boot media: programming an 8 MiB image onto simulated flash (erase, write,
// read back) against the same bytes moved with plain read/write/memcmp, and
// verifying a 32 MiB image through its checksum list against running cksum
// on it.
//
// The flash code reports progress to /tmp/update.progress and the checksum
// list is read through the appliance's /usr/bin/cksum, so the program first
// moves into a private mount namespace: a tmpfs on /tmp (the simulated
// partitions live there too) and the appliance's cksum stand-in over
// /usr/bin/cksum. Nothing of the host changes. Needs root.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bootmedia/boot_images.h"
#include "bootmedia/flash_patch.h"
#include "bootmedia/mtd.h"
#include "platform/mtd_abi.h"

namespace {

constexpr size_t kImage = 8 << 20;
constexpr size_t kList = 32 << 20;
const char *kDev = "/tmp/mtd1";
const char *kImagePath = "/tmp/zImage";
const char *kListDir = "/tmp/list";

bool write_bytes(const std::string &path, const std::string &data) {
  FILE *f = std::fopen(path.c_str(), "wbe");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = 88172645u ^ seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// Private /tmp and the cksum stand-in; the fixtures. Empty string on success.
std::string setup() {
  static std::string error = [] {
    // The stand-in is copied aside first: the source tree itself may lie
    // below /tmp, which the private tmpfs hides.
    const std::string standin_src = std::string(VEXA_SOURCE_DIR) + "/appliance/root/usr/bin/cksum";
    if (::system(("cp " + standin_src + " /dev/shm/vexa-bench-cksum").c_str()) != 0)
      return std::string("copy stand-in");
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare (needs root)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("private /");
    if (::mount("tmpfs", "/tmp", "tmpfs", 0, "size=256m") != 0) return std::string("tmpfs /tmp");
    if (::system("cp /usr/bin/cksum /tmp/host-cksum") != 0) return std::string("copy cksum");
    if (::mount("tmpfs", "/usr/libexec", "tmpfs", 0, nullptr) != 0)
      return std::string("tmpfs libexec");
    if (::system(
            "mkdir -p /usr/libexec/vexa-host && cp /tmp/host-cksum /usr/libexec/vexa-host/cksum") !=
        0)
      return std::string("host cksum aside");
    if (::system("cp /dev/shm/vexa-bench-cksum /tmp/cksum-standin && chmod 0755 /tmp/cksum-standin") != 0)
      return std::string("stand-in into /tmp");
    (void)::unlink("/dev/shm/vexa-bench-cksum");
    if (::mount("/tmp/cksum-standin", "/usr/bin/cksum", nullptr, MS_BIND, nullptr) != 0)
      return std::string("bind stand-in");
    if (!write_bytes(kImagePath, random_bytes(kImage, 1)) ||
        !write_bytes(kDev, std::string(kImage, '\xFF')))
      return std::string("flash fixtures");
    if (::mkdir(kListDir, 0755) != 0 ||
        !write_bytes(std::string(kListDir) + "/rd.bin", random_bytes(kList, 2)))
      return std::string("list fixture");
    // The list entry: CRC and size from cksum, a sample at offset 0.
    long long offset, sample, size;
    std::string path = std::string(kListDir) + "/rd.bin";
    if (VEXACksumSample(path.c_str(), kList, &offset, &sample, &size) != 0)
      return std::string("sample");
    FILE *p = ::popen(("/tmp/host-cksum " + path).c_str(), "r");
    char crc[32] = {}, bytes[32] = {};
    if (!p || std::fscanf(p, "%31s %31s", crc, bytes) != 2) return std::string("cksum");
    ::pclose(p);
    std::string line = std::string(crc) + " " + bytes + " rd.bin " + std::to_string(offset + size) +
                       " " + std::to_string(sample) + "\n";
    if (!write_bytes(std::string(kListDir) + "/" + VEXA_CKSUM_LIST, line))
      return std::string("list");
    return std::string();
  }();
  return error;
}

void ProgramOurs(benchmark::State &state) {
  if (std::string e = setup(); !e.empty()) return state.SkipWithError(e.c_str());
  gBytesTotal = 2 * static_cast<int64_t>(kImage);
  for (auto _ : state) {
    gBytesDone = 0;
    if (VEXAMTDUnlockPartition(kDev) != 0 || VEXAMTDErasePartition(kDev) != 0 ||
        UPDTCopyFile(kImagePath, kDev, kImage, UPDT_WRITE_CHUNK) != 0 ||
        UPDTVerifyFile(kImagePath, kDev, kImage, UPDT_VERIFY_CHUNK) != 0) {
      return state.SkipWithError("programming failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImage));
}

// The same bytes by hand: 0xFF over the partition, the image copied in
// 16 KiB chunks, then read back and compared in 8 KiB chunks.
void ProgramBaseline(benchmark::State &state) {
  if (std::string e = setup(); !e.empty()) return state.SkipWithError(e.c_str());
  std::vector<char> ff(64 << 10, '\xFF'), a(16384), b(8192), c(8192);
  for (auto _ : state) {
    int dev = ::open(kDev, O_RDWR | O_CLOEXEC);
    for (size_t done = 0; done < kImage; done += ff.size()) {
      if (::pwrite(dev, ff.data(), ff.size(), static_cast<off_t>(done)) < 0) std::abort();
    }
    int img = ::open(kImagePath, O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(img, a.data(), a.size())) > 0) {
      if (::write(dev, a.data(), static_cast<size_t>(n)) != n) std::abort();
    }
    ::lseek(img, 0, SEEK_SET);
    ::lseek(dev, 0, SEEK_SET);
    while ((n = ::read(img, b.data(), b.size())) > 0) {
      if (::read(dev, c.data(), static_cast<size_t>(n)) != n ||
          std::memcmp(b.data(), c.data(), static_cast<size_t>(n)) != 0)
        std::abort();
    }
    ::close(img);
    ::close(dev);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImage));
}

void CksumVerifyOurs(benchmark::State &state) {
  if (std::string e = setup(); !e.empty()) return state.SkipWithError(e.c_str());
  for (auto _ : state) {
    if (VEXACksumVerify(kListDir, 0) != 0) return state.SkipWithError("list does not verify");
  }
}

// The same checksum tool on the same file through the shell, its output to a
// file (the appliance's form: here the stand-in, as for our side).
void CksumVerifyBaseline(benchmark::State &state) {
  if (std::string e = setup(); !e.empty()) return state.SkipWithError(e.c_str());
  std::string cmd = "/usr/bin/cksum -o 3 " + std::string(kListDir) + "/rd.bin > /tmp/cksum.out";
  for (auto _ : state) {
    if (::system(cmd.c_str()) != 0) return state.SkipWithError("cksum failed");
  }
}

}  // namespace

// Child processes (the checksum tool) count: measure wall time.
BENCHMARK(ProgramOurs)->Name("Flash/program_8MiB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ProgramBaseline)->Name("Flash/program_8MiB/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(CksumVerifyOurs)
    ->Name("Cksum/verify_32MiB/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CksumVerifyBaseline)
    ->Name("Cksum/verify_32MiB/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
