// Not following links planted in a directory every user can write to.
#include "corelib/internal/shared_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <vlibc/proc.h>

namespace vexa {

bool in_shared_dir(const char *path) {
  if (!path) return false;
  const char *slash = std::strrchr(path, '/');
  std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0;
}

int open_shared(const char *path, int flags, mode_t mode) {
  // Opened without following a link first: only when a link stands at the
  // name (ELOOP) does its directory decide whether it is followed, so the
  // usual open costs no look at the directory.
  const int fd = ::open(path, flags | O_NOFOLLOW, mode);
  if (fd >= 0 || errno != ELOOP || (flags & O_NOFOLLOW) != 0) return fd;
  if (in_shared_dir(path)) {
    errno = ELOOP;
    return -1;
  }
  return ::open(path, flags, mode);
}

int create_fresh(const char *path, mode_t mode, int flags) {
  flags |= O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path, flags, mode);
  if (fd >= 0 || errno != EEXIST || !in_shared_dir(path)) return fd;
  struct stat st;
  if (::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  // The link itself goes, never what it points at.
  if (::unlink(path) != 0 && errno != ENOENT) return -1;
  return ::open(path, flags, mode);
}

bool remove_name(const char *path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path) == 0 || errno == ENOENT;
  (void)VLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr);
  return ::lstat(path, &st) != 0 && errno == ENOENT;
}

int replace_fresh(const char *path, mode_t mode, int flags) {
  if (!remove_name(path)) return -1;
  return ::open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool own_dir(const char *path, mode_t mode) {
  struct stat st;
  if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return true;
  }
  if (!remove_name(path)) return false;
  if (::mkdir(path, mode) != 0) return false;
  // The directory just made: a link planted in the meantime is refused.
  return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

int open_regular(const char *path) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = EINVAL;
  } else if (int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    err = errno;
  }
  if (err == 0) return fd;
  (void)::close(fd);
  errno = err;
  return -1;
}

}  // namespace vexa
