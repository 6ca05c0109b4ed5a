// A simulated appliance for running the built `updater` end to end: the
// installed system's files, a data volume, the system disk, the boot media
// (NOR flash partitions or a boot partition) and an update directory.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"
#include "tests/updater/updater_fixture.h"

namespace updtest {

enum class Boot { kStandardFlash, kJuniorFlash, kBootPartition };

// A file of an ext2 image (the boot partition, the system disk), read with
// debugfs on the host ("" when absent).
inline std::string ext2_cat(const std::string &image, const std::string &path) {
  std::string cmd = "/usr/sbin/debugfs -R 'cat " + path + "' '" + image + "' 2>/dev/null";
  FILE *p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A model as gtest prints it (and ctest lists it).
inline void PrintTo(Boot b, std::ostream *os) {
  *os << (b == Boot::kStandardFlash ? "standard flash" : b == Boot::kJuniorFlash ? "junior flash" : "boot partition");
}

// What a run left behind for its caller.
struct Outcome {
  int status = -1;
  std::vector<std::string> progress;  // every report in order, "A:0", "P:100", ...
  std::string message;                // the message file ("" when missing)
  std::string updateLog;              // the update log, time stamps removed
  std::vector<std::string> syslog;    // texts without the "unit:line " prefix
  std::string out;                    // standard output
};

// Answer of the seccomp wrapper for system call 405: the errno (0: success),
// and the first argument it applies to (-1: any).
struct BufferCall {
  int err = 0;
  int arg = -1;
};

class Appliance {
 public:
  static constexpr const char *kUpdateDir = "/volume1/upd@te";

  explicit Appliance(Boot boot, const Version &installed = {}, uint64_t volumeKiB = 128 * 1024);

  // The update: VERSION, hda1.tgz (xz of a small tar), packages/, indexdb.tgz,
  // the boot images and the updater itself.
  void add_update(const Version &v);
  // Runs the updater of the update directory with the arguments, optionally
  // under the seccomp wrapper. Without a wrapper system call 405 is not
  // known to this machine's kernel (ENOSYS).
  Outcome run(const std::vector<std::string> &args = {},
              std::optional<BufferCall> buffer = std::nullopt, const std::string &cwd = "/");

  // Contents of every flash partition, by device.
  std::map<std::string, std::string> flash() const;
  // The tar inside hda1.tgz.
  const std::string &tar() const { return tar_; }
  // Host path of the system disk image /dev/sda1 (ext2).
  const std::string &system_disk() const { return systemDisk_; }

  vtest::Sandbox sb;
  Boot boot;
  std::vector<std::string> flashDevices;
  std::map<std::string, std::string> images;  // boot image files of the update
  std::map<std::string, std::string> env;     // added to the updater's environment
  // The run's process group is killed (SIGKILL) when it lasts longer.
  std::chrono::milliseconds timeout{120000};

 private:
  std::string tar_;
  std::string systemDisk_;
};

// Update version used by default: newer than the installed 4.0-2198.
Version newer_update();

}  // namespace updtest
