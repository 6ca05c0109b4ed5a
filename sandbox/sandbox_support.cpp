// The harness's small shared pieces: the descriptor owner, failures, the
// directories of the build it belongs to, and splitting a path.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sandbox/sandbox_impl.h"

#ifndef VEXA_SOURCE_DIR
#error "VEXA_SOURCE_DIR must be defined"
#endif
#ifndef VEXA_BUILD_DIR
#error "VEXA_BUILD_DIR must be defined"
#endif

namespace vtest {

void Fd::reset(int fd) {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = fd;
}

void fail_errno(const std::string &what) {
  throw std::runtime_error("sandbox: " + what + ": " + std::strerror(errno));
}

void fail(const std::string &what) { throw std::runtime_error("sandbox: " + what); }

std::string source_dir() { return VEXA_SOURCE_DIR; }
std::string build_dir() { return VEXA_BUILD_DIR; }
std::string emulator() { return VEXA_TEST_EMULATOR; }

std::pair<std::string, std::string> split_parent(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {"/", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

}  // namespace vtest
