// Shared pieces of the fuzz targets: a scratch directory on a memory file
// system (rewrites sync and rename, so a RAM-backed directory keeps the
// executions fast), writing and reading whole files, and the check macro.
#pragma once

#include <fcntl.h>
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
#include <utility>
#include <vector>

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
// the source and build trees, which stay visible: when the working
// directory or this program lies below one of `dirs` (a tree checked out
// under /tmp), its top directory there is bound into the new file system
// at the same place. Aborts when it cannot (needs root).
inline void private_dirs(std::initializer_list<const char *> dirs) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::perror("fuzz: private mount namespace");
    std::abort();
  }
  char cwd[4096] = {}, exe[4096] = {};
  if (!::getcwd(cwd, sizeof cwd - 1)) cwd[0] = '\0';
  if (::readlink("/proc/self/exe", exe, sizeof exe - 1) < 0) exe[0] = '\0';
  for (const char *d : dirs) {
    // The top directories below d that must stay reachable, held open
    // across the mount.
    std::vector<std::pair<std::string, int>> keep;
    for (const char *path : {cwd, exe}) {
      const std::string prefix = std::string(d) + "/";
      const std::string_view p(path);
      if (p.substr(0, prefix.size()) != prefix) continue;
      const std::size_t end = p.find('/', prefix.size());
      const std::string top(p.substr(0, end));
      bool seen = false;
      for (const auto &k : keep) seen = seen || k.first == top;
      if (seen) continue;
      const int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) keep.emplace_back(top, fd);
    }
    if (::mount("fuzz", d, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
      std::perror(d);
      std::abort();
    }
    for (const auto &[top, fd] : keep) {
      const std::string from = "/proc/self/fd/" + std::to_string(fd);
      if (::mkdir(top.c_str(), 0755) != 0 ||
          ::mount(from.c_str(), top.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        std::perror(top.c_str());
        std::abort();
      }
      ::close(fd);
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
