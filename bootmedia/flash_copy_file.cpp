// Writing an image file onto an MTD device.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "bootmedia/flash_patch.h"
#include "bootmedia/internal/dev_fd.h"
#include "corelib/internal/diag.h"
#include "bootmedia/internal/flash_blocks.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"
#include "bootmedia/internal/flash_progress.h"

constexpr const char *kOp = "UPDTCopyFile";

namespace {

// Writes the bytes [at, at + n) of the source chunk `p` (at its device
// offset) that the plan has erased; the bytes of blocks it left alone are
// passed over. Consecutive bytes to write go in one write. `pos` is the
// device's current offset. False on a failed or short write or seek.
bool write_planned(int dev, const unsigned char *p, size_t n, long long at, long long &pos,
                   const vexa::boot::BlockPlan *plan) {
  if (!plan || plan->block == 0) {
    if (VEXADevWrite(dev, p, n) != static_cast<ssize_t>(n)) return false;
    pos += static_cast<long long>(n);
    return true;
  }
  const long long block = plan->block;
  size_t done = 0;
  while (done < n) {
    const long long off = at + static_cast<long long>(done);
    const bool write = plan->writes(static_cast<uint64_t>(off / block));
    // The run of bytes of the same kind.
    size_t len = 0;
    for (long long b = off / block;; ++b) {
      const long long end = (b + 1) * block - at;
      len = static_cast<size_t>(std::min<long long>(end, static_cast<long long>(n))) - done;
      if (done + len >= n || plan->writes(static_cast<uint64_t>(b + 1)) != write) break;
    }
    if (write) {
      if (pos != off) {
        if (VEXADevSeek(dev, off) != off) return false;
        pos = off;
      }
      if (VEXADevWrite(dev, p + done, len) != static_cast<ssize_t>(len)) return false;
      pos += static_cast<long long>(len);
    }
    done += len;
  }
  return true;
}

int copy(const char *szSrc, const char *szDst, long long llExpected, size_t cbChunk,
         const vexa::boot::BlockPlan *plan) {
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
  long long copied = 0, pos = 0;
  for (;;) {
    errno = 0;
    ssize_t n = ::read(src.get(), buf.get(), cbChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      VEXA_LOG_OP(kOp, "read file [%s] error: (%d) %s.", szSrc, errno, std::strerror(errno));
      return -1;
    }
    if (n == 0) break;
    if (!write_planned(dst.get(), buf.get(), static_cast<size_t>(n), copied, pos, plan)) {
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

}  // namespace

namespace vexa::boot {

int copy_into_erased(const char *src, const char *dev, long long expected, size_t chunk,
                     const BlockPlan &plan) {
  return copy(src, dev, expected, chunk, &plan);
}

}  // namespace vexa::boot

extern "C" int UPDTCopyFile(const char *szSrc, const char *szDst, long long llExpected,
                            size_t cbChunk) {
  return copy(szSrc, szDst, llExpected, cbChunk, nullptr);
}
