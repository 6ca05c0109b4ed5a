// Makes sure the lock directory and every lock file exist.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/lock_table.h"

namespace {

// /tmp/lock must be a real directory: a link planted in /tmp at that name
// (or a file) is removed, never followed, and the directory made afresh.
bool lock_dir_ready() {
  struct stat st{};
  if (::lstat(vexa::lock::kLockDir, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (::unlink(vexa::lock::kLockDir) != 0) return false;
  }
  // Created private first, then opened up, whatever the umask is.
  return ::mkdir(vexa::lock::kLockDir, 0700) == 0 && ::chmod(vexa::lock::kLockDir, 0755) == 0;
}

// The usual case, in one listing of the directory instead of a status call
// per lock file: /tmp/lock is a real directory (opened without following a
// link) whose entries include every lock file as a regular file (the type
// the listing reports is the entry's own, as lstat would see it). False when
// anything is missing or different, or the file system does not report
// types: the full check then handles it.
bool all_lock_files_present() {
  const int fd = ::open(vexa::lock::kLockDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR *dir = ::fdopendir(fd);
  if (!dir) {
    (void)::close(fd);
    return false;
  }
  const auto entries = vexa::lock::table();
  const std::size_t prefix = std::strlen(vexa::lock::kLockDir) + 1;  // "/tmp/lock/"
  std::uint64_t seen = 0;
  std::size_t found = 0;
  while (const struct dirent *d = ::readdir(dir)) {
    if (d->d_type != DT_REG) continue;
    for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
      if ((seen & (std::uint64_t{1} << i)) == 0 && std::strcmp(entries[i].path + prefix, d->d_name) == 0) {
        seen |= std::uint64_t{1} << i;
        ++found;
        break;
      }
    }
  }
  (void)::closedir(dir);
  return found == entries.size();
}

}  // namespace

extern "C" int VLIBCFileLockCheckDir(void) {
  if (all_lock_files_present()) return 0;
  if (!lock_dir_ready()) {
    VEXA_ERR(ERR_LOCK_DIR);
    return -1;
  }
  for (const auto &e : vexa::lock::table()) {
    struct stat st{};
    if (::lstat(e.path, &st) == 0) {
      if (S_ISREG(st.st_mode)) continue;
      // A link (dangling or not), a FIFO or the like: replaced, never followed.
      if (!S_ISDIR(st.st_mode)) (void)::unlink(e.path);
    }
    // Non-blocking, so that a FIFO put in the way meanwhile fails instead of hanging.
    vexa::UniqueFd fd(::open(e.path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
      VEXA_ERR(ERR_FILE_OPEN);
      return -1;
    }
  }
  return 0;
}
