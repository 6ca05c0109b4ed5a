// Shared pieces of the fuzz targets: a scratch directory on a memory file
// system (rewrites sync and rename, so a RAM-backed directory keeps the
// executions fast), writing and reading whole files, and the check macro.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
