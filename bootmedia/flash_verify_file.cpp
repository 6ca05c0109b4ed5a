// Reading an MTD device back and comparing it with the image written to it.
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

// Compares an image file with the start of a raw flash device, chunk by chunk, and returns 0 only
// when every chunk matches and the bytes checked equal llExpected. Each chunk is read from the
// image with a single read, and its size sets how many bytes read_device must fetch from the
// device. read_device loops over short reads and EINTR. Each matched chunk adds to the local count
// and to the shared gBytesDone, then reports progress. The buffers are freed by unique_ptr and the
// device is closed by DevFd on every return.
constexpr const char *kOp = "UPDTVerifyFile";

namespace {

// Reads up to len bytes from the device, continuing after short reads.
ssize_t read_device(int fd, unsigned char *p, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = VEXADevRead(fd, p + got, len - got);
    // EINTR retries without advancing. Any other error fails the whole read with -1, and the bytes
    // already gathered are dropped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // A zero read means the device ended, so the short count is returned. The caller sees it
    // differ from n and fails.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

extern "C" int UPDTVerifyFile(const char *szImage, const char *szDev, long long llExpected,
                              size_t cbChunk) {
  // A zero expected length or zero chunk size is rejected before anything is opened.
  if (!szImage || !szDev || llExpected == 0 || cbChunk == 0) return -1;
  // The image that was copied is read back as itself, a regular file.
  vexa::UniqueFd image(vexa::open_regular(szImage));
  if (!image) {
    VEXA_LOG_OP(kOp, "open [%s] error: (%d) %s.", szImage, errno, std::strerror(errno));
    return -1;
  }
  vexa::boot::DevFd dev(szDev, O_RDONLY);
  if (!dev) {
    VEXA_LOG_OP(kOp, "open [%s] error: (%d) %s.", szDev, errno, std::strerror(errno));
    return -1;
  }
  std::unique_ptr<unsigned char[]> want(new (std::nothrow) unsigned char[cbChunk]);
  std::unique_ptr<unsigned char[]> got(new (std::nothrow) unsigned char[cbChunk]);
  if (!want || !got) {
    VEXA_LOG_OP(kOp, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbChunk), ENOMEM,
                std::strerror(ENOMEM));
    return -1;
  }
  long long verified = 0;
  for (;;) {
    // errno is cleared before each read so the log line reports the errno of this read only.
    errno = 0;
    ssize_t n = ::read(image.get(), want.get(), cbChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      VEXA_LOG_OP(kOp, "read file [%s] error: (%d) %s.", szImage, errno, std::strerror(errno));
      return -1;
    }
    // The end of the image ends the loop, and the total is checked after it.
    if (n == 0) break;
    errno = 0;
    // Only n bytes, the size of this image chunk, are read from the device, so device bytes past
    // the image end are never compared. For example, a 10000-byte image with chunk 8192 compares
    // 8192 bytes, then 1808.
    if (read_device(dev.get(), got.get(), static_cast<size_t>(n)) != n) {
      VEXA_LOG_OP(kOp, "read file [%s] error: (%d) %s.", szDev, errno, std::strerror(errno));
      return -1;
    }
    if (std::memcmp(want.get(), got.get(), static_cast<size_t>(n)) != 0) {
      // verified is the offset where the chunk starts, not the offset of the first differing byte.
      VEXA_LOG_OP(kOp, "compare file [%s] vs [%s] error at offset 0x%lld", szImage, szDev,
                  verified);
      return -1;
    }
    verified += n;
    gBytesDone += n;
    vexa::boot::flash_progress_report();
  }
  // A short image fails here even when every byte it had matched.
  if (verified != llExpected) {
    // Fewer or more bytes than the directory entry will describe were checked.
    VEXA_LOG_OP(kOp, "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szImage,
                verified, llExpected, errno, std::strerror(errno));
    return -1;
  }
  return 0;
}
