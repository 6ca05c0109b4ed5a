// The decompressor of the root-file-system archive, chosen by its magic bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corelib/internal/fd.h"
#include "updater/internal/archive_format.h"

namespace updt {

namespace {

constexpr Decompressor kXz = {"/usr/bin/xz", "-cd"};
constexpr Decompressor kZstd = {"/usr/bin/zstd", "-dc"};
// A zstd frame begins with the little-endian number 0xFD2FB528.
constexpr unsigned char kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};

}  // namespace

const Decompressor &archive_decompressor(int fd) {
  unsigned char head[sizeof kZstdMagic];
  size_t got = 0;
  while (got < sizeof head) {
    ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == sizeof head && std::memcmp(head, kZstdMagic, sizeof head) == 0 ? kZstd : kXz;
}

const Decompressor &archive_decompressor(const char *path) {
  vexa::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kXz;
  return archive_decompressor(fd.get());
}

}  // namespace updt
