// The standard remove, rename and unlink calls, with their own results.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <vlibc/file_util.h>

extern "C" int VLIBCFileRemove(const char *szPath) {
  if (!szPath) {
    // A null path fails like a bad-address system call: errno EFAULT, and no error state is
    // recorded.
    errno = EFAULT;
    return -1;
  }
  // remove(3) also removes an empty directory, unlike the unlink below.
  return std::remove(szPath);
}

extern "C" int VLIBCFileRename(const char *szOldPath, const char *szNewPath) {
  if (!szOldPath || !szNewPath) {
    errno = EFAULT;
    return -1;
  }
  // An existing new path is replaced by rename(2).
  return std::rename(szOldPath, szNewPath);
}

extern "C" int VLIBCFileUnlink(const char *szPath) {
  if (!szPath) {
    errno = EFAULT;
    return -1;
  }
  return ::unlink(szPath);
}
