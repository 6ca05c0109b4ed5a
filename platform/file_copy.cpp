// Copying a file onto a file system of the boot media, with the simulator's
// kill points (device_io.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"
#include "platform/device_io.h"
#include "platform/internal/flash_sim.h"
#include "corelib/internal/diag.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

int copy(const char *from, const char *to) {
  // The source is a regular file at that very name: never a link, FIFO or
  // device, checked on the descriptor that is read.
  vexa::UniqueFd src(vexa::open_regular(from));
  if (!src) return -1;
  struct stat st;
  if (::fstat(src.get(), &st) != 0) return -1;
  std::vector<unsigned char> data;
  data.reserve(static_cast<size_t>(st.st_size));
  std::vector<unsigned char> buf(kChunk);
  for (;;) {
    ssize_t n = ::read(src.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    data.insert(data.end(), buf.begin(), buf.begin() + n);
  }
  using vexa::flashsim::Kill;
  const Kill kill = vexa::flashsim::kill_point(vexa::flashsim::read_env(),
                                                     vexa::flashsim::Op::kCopy, to);
  if (kill == Kill::kBefore) vexa::flashsim::die();
  // As cp(1): an existing file is truncated and rewritten in place (its
  // owner and mode kept), a new one takes the source's permission bits.
  vexa::UniqueFd dst(::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            st.st_mode & 0777));
  if (!dst) return -1;
  if (kill == Kill::kTorn) {
    (void)vexa::write_all(dst.get(), data.data(), data.size() / 2);
    (void)::fsync(dst.get());
    vexa::flashsim::die();
  }
  if (!vexa::write_all(dst.get(), data.data(), data.size())) return -1;
  if (::fsync(dst.get()) != 0) return -1;
  return ::close(dst.release()) == 0 ? 0 : -1;
}

}  // namespace

extern "C" int VEXAFileCopy(const char *szFrom, const char *szTo) {
  if (!szFrom || !szTo) {
    errno = EFAULT;
    return -1;
  }
  // -2: the copy ran out of memory (ERR_OUT_OF_MEMORY recorded).
  const int rc = VEXA_ENTRY(-2, [&] { return copy(szFrom, szTo); });
  if (rc == -2) {
    errno = ENOMEM;
    return -1;
  }
  return rc;
}
