// Sandboxed appliance root for tests.
//
// A Sandbox puts the calling process into private mount and IPC namespaces
// and builds a fresh appliance root on a tmpfs: /usr is an overlay of the
// host's /usr (host tools present, fakes can be added without touching the
// host), bin/sbin/lib/lib64 link into usr/ as on the host, /dev holds null,
// zero and urandom bound from the host, /dev/log is a datagram socket of the
// harness that captures every syslog() line, /proc is a real procfs with a
// tmpfs over /proc/sys/kernel for the appliance's vexa_* files, and
// /etc, /etc.defaults, /tmp, /tmp/lock's parent, /var/log, /var/run, /volume1
// exist empty.
//
// Paths given to the methods are paths inside the appliance root
// ("/etc/vexainfo.conf"). Before enter() they are reached through the root's
// host directory; after enter() the process is chrooted and they are plain
// paths. Everything is torn down by the destructor (and by the namespaces
// ending with the process): nothing is ever written to the host's /etc,
// /tmp/lock, /var/log or /dev/log.
//
// One Sandbox per process: GoogleTest cases run one process each under ctest.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtest {

struct SyslogLine {
  int priority = 0;   // severity only (LOG_ERR, LOG_WARNING, ...)
  std::string tag;    // the program tag before ": "
  std::string text;   // the message after "tag[pid]: " (or "tag: ")
};

struct RunResult {
  int status = -1;    // exit code 0..255, or 128 + signal number
  std::string out;    // standard output
  std::string err;    // standard error
};

struct RunOptions {
  std::map<std::string, std::string> env;  // added to a minimal PATH=/usr/sbin:/usr/bin:/sbin:/bin
  std::string cwd = "/";
  std::string stdin_data;
  std::chrono::milliseconds timeout{120000};  // killed with SIGKILL after this
  // Child uses the caller's stdin/stdout/stderr (out, err and stdin_data unused).
  bool inherit_stdio = false;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  // Fixture files (parents are created as needed).
  void write(std::string_view path, std::string_view content, mode_t mode = 0644);
  std::string read(std::string_view path) const;
  bool exists(std::string_view path) const;
  void mkdir(std::string_view path, mode_t mode = 0755);
  void symlink(std::string_view target, std::string_view path);
  // Copies a host file (for example a built program) into the root.
  void copy_in(const std::string &host_path, std::string_view path, mode_t mode = 0755);
  // Copies the appliance stand-in tools (appliance/root/ of the source tree,
  // or share/vexa/appliance-root of an installed vexa-sandbox) into the root
  // at the same relative paths.
  void install_appliance_tools();
  // Copies a host directory tree into the root at `path` (modes and symlinks kept).
  void copy_tree_in(const std::string &host_dir, std::string_view path);
  // Copies the in-root directory tree `path` out to the host directory `host_dir`.
  void copy_tree_out(std::string_view path, const std::string &host_dir);
  // Writes /proc/sys/kernel/<name>.
  void set_kernel_file(std::string_view name, std::string_view content);
  // Host path of an in-root path (valid before enter(); for host-side tools such as mke2fs).
  std::string host_path(std::string_view path) const;

  // Attaches the host image file to a free loop device and creates the block
  // device node `dev_path` (for example "/dev/vexaboot2") for it in the root.
  // Detached by the destructor. Returns the host loop device path.
  std::string attach_loop(const std::string &host_image, std::string_view dev_path);

  // Chroots this process into the root (in-process test bodies).
  void enter();
  bool entered() const;

  // Runs a program inside the root as a child process and waits for it,
  // draining syslog lines meanwhile. The program and everything it starts
  // cannot set the host's clock or kernel time zone: such calls succeed
  // without reaching the kernel (sandbox/clock_filter.h).
  RunResult run(const std::vector<std::string> &argv, const RunOptions &opt = {});

  // In a cross build: NAME=VALUE for the environment of every program of the
  // target that run() starts through the emulator (given with its "-E"
  // option, so the emulator itself does not see it). Unused natively.
  void set_emulator_env(const std::string &name, const std::string &value);

  // Every syslog line captured so far (accumulates; clear_syslog() forgets them).
  std::vector<SyslogLine> syslog();
  void clear_syslog();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Source and build directories, for locating fixtures and built programs.
std::string source_dir();
std::string build_dir();

// The emulator that runs the built programs in a cross build (qemu-arm for
// armhf), "" when they run natively. Sandbox::run starts a program of the
// target through it; tests that need what the emulator cannot give skip.
std::string emulator();

}  // namespace vtest
