// The boot partition of a boot-device appliance: a real ext2 image on a loop
// device, exposed in the sandbox as /dev/vexaboot2.
#pragma once

#include <gtest/gtest.h>
#include <sys/sem.h>

#include <cstdlib>
#include <map>
#include <string>

#include "bootmedia/boot_lock.h"
#include "sandbox/sandbox.h"

namespace btest {

inline std::string host_quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Before enter(): builds an ext2 image holding `files` and attaches it at
// /dev/vexaboot2. With `fs` empty the image holds no file system at all.
inline void make_boot_partition(vtest::Sandbox &sb, const std::map<std::string, std::string> &files,
                                bool ext2 = true) {
  for (const auto &[name, data] : files) sb.write("/tmp/bootfs/" + name, data);
  sb.mkdir("/tmp/bootfs");
  std::string image = sb.host_path("/tmp/boot.img");
  std::string cmd =
      ext2 ? "mke2fs -q -F -t ext2 -d " + host_quote(sb.host_path("/tmp/bootfs")) + " " +
                 host_quote(image) + " 4096 >/dev/null 2>&1"
           : "dd if=/dev/zero of=" + host_quote(image) + " bs=1024 count=4096 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  sb.attach_loop(image, VEXA_BOOT_DEVICE);
}

// Value of the boot semaphore, or -1 when the set does not exist.
inline int boot_sem_value() {
  int id = ::semget(VEXA_BOOT_SEM_KEY, 1, 0);
  return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
}

// Whether something is mounted at the boot mount point.
inline bool boot_mounted() {
  FILE *f = std::fopen("/proc/mounts", "re");
  if (!f) return false;
  char line[1024];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::string(line).find(" " VEXA_BOOT_MOUNT_POINT " ") != std::string::npos) found = true;
  }
  std::fclose(f);
  return found;
}

}  // namespace btest
