// Private state of vtest::Sandbox shared by its source files.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/sandbox.h"

namespace vtest {

// Owned descriptor (the harness does not depend on the core library).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&o) noexcept : fd_(o.release()) {}
  Fd &operator=(Fd &&o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Throws std::runtime_error("<what>: <strerror(errno)>").
[[noreturn]] void fail_errno(const std::string &what);
[[noreturn]] void fail(const std::string &what);

// Parses one datagram received on /dev/log.
SyslogLine parse_syslog_datagram(std::string_view dgram);

struct LoopAttachment {
  Fd fd;              // kept open so the device stays ours until the destructor
  std::string path;   // host device path, /dev/loopN
};

struct Sandbox::Impl {
  pid_t owner = 0;            // the process that built the sandbox
  std::string base_dir;       // mkdtemp directory the sandbox tmpfs is mounted on
  std::string host_dir;       // base_dir + "/root": the appliance root seen from the host
  Fd host_root;               // the host's "/" (to leave the chroot again)
  Fd root;                    // the appliance root directory
  bool entered = false;

  // syslog capture
  Fd log_sock;
  Fd stop_pipe_r, stop_pipe_w;
  std::thread reader;
  std::mutex log_mu;
  std::vector<SyslogLine> lines;

  std::vector<LoopAttachment> loops;
  // NAME=VALUE given only to programs started through the emulator.
  std::vector<std::string> emulator_env;

  void build_root();
  void start_syslog();
  void stop_syslog();
  // Reads every queued datagram (non-blocking); caller holds log_mu.
  void drain_locked();
  void teardown() noexcept;
  void release_loops() noexcept;
  void copy_tree_in(int src_dir, const std::string &dest, const std::string &what);
  void copy_tree_out(int src_dir, const std::string &dest);

  // Opens `path` (an in-root path) with the root as "/" whether entered or not.
  Fd open_in_root(std::string_view path, int flags, mode_t mode = 0) const;
  // Creates the directory and its parents inside the root.
  void mkdirs(std::string_view path, mode_t mode) const;
  void write_file(std::string_view path, std::string_view content, mode_t mode) const;
};

// Splits "/a/b/c" into parent "/a/b" and name "c".
std::pair<std::string, std::string> split_parent(std::string_view path);

}  // namespace vtest
