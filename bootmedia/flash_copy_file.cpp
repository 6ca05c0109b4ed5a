// Writing an image file onto an MTD device.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "bootmedia/flash_patch.h"
#include "bootmedia/internal/dev_fd.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"
#include "bootmedia/internal/flash_progress.h"

constexpr const char *kOp = "UPDTCopyFile";

extern "C" int UPDTCopyFile(const char *szSrc, const char *szDst, long long llExpected,
                            size_t cbChunk) {
  if (!szSrc || !szDst || llExpected == 0 || cbChunk == 0) return -1;
  // The image is a regular file at that very name: a link (to /etc/shadow),
  // FIFO or device is never read into a partition.
  vexa::UniqueFd src(vexa::open_regular(szSrc));
  if (!src) {
    VEXA_LOG_OP(kOp, "open [%s] error: (%d) %s.", szSrc, errno, std::strerror(errno));
    return -1;
  }
  vexa::boot::DevFd dst(szDst, O_WRONLY);
  if (!dst) {
    VEXA_LOG_OP(kOp, "open [%s] error: (%d) %s.", szDst, errno, std::strerror(errno));
    return -1;
  }
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[cbChunk]);
  if (!buf) {
    VEXA_LOG_OP(kOp, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbChunk), ENOMEM,
                std::strerror(ENOMEM));
    return -1;
  }
  long long copied = 0;
  for (;;) {
    errno = 0;
    ssize_t n = ::read(src.get(), buf.get(), cbChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      VEXA_LOG_OP(kOp, "read file [%s] error: (%d) %s.", szSrc, errno, std::strerror(errno));
      return -1;
    }
    if (n == 0) break;
    if (VEXADevWrite(dst.get(), buf.get(), static_cast<size_t>(n)) != n) {
      VEXA_LOG_OP(kOp, "write file [%s] error: (%d) %s.", szDst, errno, std::strerror(errno));
      return -1;
    }
    copied += n;
    gBytesDone += n;
    vexa::boot::flash_progress_report();
  }
  if (copied != llExpected) {
    // The image changed since the plan was made: what was written is not
    // what the directory entry will describe, so this attempt fails.
    VEXA_LOG_OP(kOp, "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szSrc, copied,
                llExpected, errno, std::strerror(errno));
    return -1;
  }
  return 0;
}
