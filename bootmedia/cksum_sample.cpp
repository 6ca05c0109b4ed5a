// The sample of a checksum-list entry: four bytes of the file summed up.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "bootmedia/boot_images.h"
#include "corelib/internal/fd.h"

namespace {

// Two 32-bit arc4random values are combined into 64 bits and reduced modulo size. The caller has
// already returned for size 0.
long long random_below(long long size) {
  uint64_t r = (uint64_t{arc4random()} << 32) | arc4random();
  return static_cast<long long>(r % static_cast<uint64_t>(size));
}

// Always returns 0, which callers pass on as success.
int set(long long *pOffset, long long *pSample, long long *pSize, long long offset,
        long long sample, long long size) {
  *pOffset = offset;
  *pSample = sample;
  *pSize = size;
  return 0;
}

}  // namespace

extern "C" int VEXACksumSample(const char *szPath, long long llOffsetField, long long *pllOffset,
                               long long *pllSample, long long *pllSize) {
  if (!szPath || !pllOffset || !pllSample || !pllSize) return VEXA_CKSUM_ERR_PARAM;
  struct stat st;
  // lstat is used so that a symlink is sampled as the link itself.
  if (::lstat(szPath, &st) != 0) return VEXA_CKSUM_ERR_STAT;
  // Device and FIFO nodes get fixed constants with size 0 and are never read.
  if (S_ISBLK(st.st_mode)) {
    return set(pllOffset, pllSample, pllSize, VEXA_CKSUM_BLK_OFFSET, VEXA_CKSUM_BLK_SAMPLE, 0);
  }
  if (S_ISCHR(st.st_mode)) {
    return set(pllOffset, pllSample, pllSize, VEXA_CKSUM_CHR_OFFSET, VEXA_CKSUM_CHR_SAMPLE, 0);
  }
  if (S_ISFIFO(st.st_mode)) {
    return set(pllOffset, pllSample, pllSize, VEXA_CKSUM_FIFO_OFFSET, VEXA_CKSUM_FIFO_SAMPLE, 0);
  }
  long long size = st.st_size;
  if (size == 0) return set(pllOffset, pllSample, pllSize, 0, VEXA_CKSUM_EMPTY_SAMPLE, 0);

  // The field holds offset plus size: field 1500 with size 1000 gives offset 500, while field 900
  // gives -100, which is rejected. A negative field picks a random offset.
  long long offset = llOffsetField >= 0 ? llOffsetField - size : random_below(size);
  if (offset < 0) return VEXA_CKSUM_ERR_SAMPLE;
  // For a symlink, the sample is the offset itself, and nothing is read.
  if (S_ISLNK(st.st_mode)) return set(pllOffset, pllSample, pllSize, offset, offset, size);

  vexa::UniqueFd fd(::open(szPath, O_RDONLY | O_CLOEXEC));
  if (!fd) return VEXA_CKSUM_ERR_OPEN;
  // Keeps the four-byte window inside the file. With size 10 and offset 8, the offset becomes 4.
  // With size 2, it becomes 0 and only 2 bytes are read.
  if (offset + 4 > size) offset = offset > 3 ? offset - 4 : (size >= 4 ? size - 4 : 0);
  if (::lseek(fd.get(), offset, SEEK_SET) < 0) return VEXA_CKSUM_ERR_SAMPLE;
  unsigned char bytes[4] = {0, 0, 0, 0};
  size_t want = size < 4 ? static_cast<size_t>(size) : 4;
  if (::read(fd.get(), bytes, want) != static_cast<ssize_t>(want)) return VEXA_CKSUM_ERR_SAMPLE;
  // Unread bytes stay 0, so the sum ranges from 0 to 1020.
  long long sample = bytes[0] + bytes[1] + bytes[2] + bytes[3];
  return set(pllOffset, pllSample, pllSize, offset, sample, size);
}
