// The set-up the benchmarks that write under /tmp share: this process gets
// its own mount namespace with a private tmpfs at /tmp, and /dev/log is
// covered, so syslog() finds no socket and drops the lines of the code under
// measurement. Needs root.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace benchroot {

// nullptr when done; otherwise the step that failed, with errno set.
inline const char *enter_private_tmp(const char *tmpfsOptions) {
  if (::unshare(CLONE_NEWNS) != 0) return "unshare (needs root)";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private /";
  if (::mount("tmpfs", "/tmp", "tmpfs", 0, tmpfsOptions) != 0) return "tmpfs /tmp";
  struct stat st;
  if (::lstat("/dev/log", &st) == 0) {
    const int fd = ::open("/tmp/nolog", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return "nolog";
    ::close(fd);
    if (::mount("/tmp/nolog", "/dev/log", nullptr, MS_BIND, nullptr) != 0) return "silence /dev/log";
  }
  return nullptr;
}

}  // namespace benchroot
