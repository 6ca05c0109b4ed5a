// Shared pieces of the fuzz targets: a scratch directory on a memory file
// system (rewrites sync and rename, so a RAM-backed directory keeps the
// executions fast), writing and reading whole files, and the check macro.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace vfuzz {

// Stops the run with a report: libFuzzer saves the input as a crash.
#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/vexafuzz.XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// One scratch directory per process, removed at exit.
inline ScratchDir &scratch() {
  static ScratchDir dir;
  return dir;
}

inline void write_file(const std::string &path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) std::abort();
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For readers whose files have fixed names: this process gets its own mount
// namespace with empty memory file systems on each of `dirs` ("/etc",
// "/tmp"), so the reader's fixed paths are private and the host's files are
// never seen nor changed. The corpus and crash files of libFuzzer live in
// the build tree, which stays visible. Aborts when it cannot (needs root).
inline void private_dirs(std::initializer_list<const char *> dirs) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::perror("fuzz: private mount namespace");
    std::abort();
  }
  for (const char *d : dirs) {
    if (::mount("fuzz", d, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
      std::perror(d);
      std::abort();
    }
  }
}

// Diagnostics of the code under test at error priority are not wanted
// (every rejected input logs one): only emergencies reach the system log.
inline void quiet_syslog() { ::setlogmask(LOG_MASK(LOG_EMERG)); }

// Splits text into lines, each with its line feed when it has one.
template <typename Fn> void for_each_line(std::string_view text, Fn &&fn) {
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    fn(text.substr(0, n));
    text.remove_prefix(n);
  }
}

// What a C string sees of a line: up to the first NUL byte.
inline std::string_view c_view(std::string_view s) {
  auto z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

}  // namespace vfuzz
