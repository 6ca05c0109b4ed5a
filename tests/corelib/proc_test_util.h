// Small helpers of the process-execution tests (run inside an entered sandbox).
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sandbox/read_file.h"

namespace proctest {

inline bool exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// Polls for `path` for at most `limit`.
inline bool wait_for_file(const std::string &path,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A name that no other process on the machine carries (and longer than the
// 15 characters a zombie shows, so a dead-but-unreaped process does not match).
inline std::string unique_name(const char *stem) {
  return std::string(stem) + "_" + std::to_string(::getpid()) + "_vexatest";
}

// A copy of /bin/sleep under a unique name, so that its command line names it.
inline std::string make_sleeper(const std::string &name) {
  const std::string path = "/tmp/" + name;
  std::ifstream in("/bin/sleep", std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  out.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

// Starts `argv` as a child (not through the library) and returns its pid.
inline pid_t spawn(const char *prog, const char *a1 = nullptr, const char *a2 = nullptr,
                   const char *a3 = nullptr) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(prog, prog, a1, a2, a3, static_cast<char *>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for `pid` and returns its raw status.
inline int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace proctest
