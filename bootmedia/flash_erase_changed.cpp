// The erase step of a rewrite: only the blocks that change are erased
// (bootmedia/internal/flash_blocks.h).
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bootmedia/mtd.h"
#include "bootmedia/internal/dev_fd.h"
#include "bootmedia/internal/flash_blocks.h"
#include "bootmedia/internal/mtd_whole_partition.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shared_dir.h"

namespace vexa::boot {
namespace {

constexpr const char *kOp = "VEXAMTDErasePartition";

// Reads up to len bytes, continuing after short reads; the count, or -1.
template <typename Read>
ssize_t read_full(Read read, unsigned char *p, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(p + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Compares each block of the device with the source, 0xFF past its end. A
// source that cannot be read leaves its blocks marked changed (the write
// step then fails on it as it would have). False when the device cannot be
// read back: the step fails before anything is erased.
bool mark_changed(const char *src, int dev, uint32_t block, BlockPlan &plan) {
  UniqueFd in(open_regular(src));
  bool src_ok = static_cast<bool>(in), src_ended = false;
  std::vector<unsigned char> want(block), got(block);
  for (size_t i = 0; i < plan.rewrite.size(); ++i) {
    size_t have = 0;
    if (src_ok && !src_ended) {
      ssize_t n = read_full([&](unsigned char *p, size_t len) { return ::read(in.get(), p, len); },
                            want.data(), block);
      if (n < 0) src_ok = false;
      else have = static_cast<size_t>(n);
      if (n >= 0 && static_cast<size_t>(n) < block) src_ended = true;
    }
    std::memset(want.data() + have, 0xFF, block - have);
    errno = 0;
    ssize_t n = read_full([&](unsigned char *p, size_t len) { return VEXADevRead(dev, p, len); },
                          got.data(), block);
    if (n != static_cast<ssize_t>(block)) return false;
    plan.rewrite[i] = !src_ok || std::memcmp(want.data(), got.data(), block) != 0;
  }
  return true;
}

}  // namespace

int erase_changed_blocks(const char *src, const char *dev, BlockPlan &plan) {
  plan = BlockPlan{};
  DevFd fd;
  mtd_info_user info{};
  if (!mtd_open_with_info(kOp, dev, fd, info)) return -1;
  if (info.erasesize == 0 || info.size % info.erasesize != 0) {
    // A geometry the blocks cannot describe: the whole partition, as before.
    erase_info_user all{0, info.size};
    if (VEXADevIoctl(fd.get(), MEMERASE, &all) < 0) {
      syslog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", dev, errno);
      return -1;
    }
    return 0;
  }
  plan.block = info.erasesize;
  plan.rewrite.assign(info.size / info.erasesize, true);
  if (src && !mark_changed(src, fd.get(), info.erasesize, plan)) {
    syslog(LOG_ERR, "%s(%d): could not read back %s to compare it, errno = %d", kOp, __LINE__, dev,
           errno);
    plan = BlockPlan{};
    return -1;
  }
  // One request per run of changed blocks.
  for (size_t i = 0; i < plan.rewrite.size();) {
    if (!plan.rewrite[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < plan.rewrite.size() && plan.rewrite[end]) ++end;
    erase_info_user range{static_cast<uint32_t>(i * info.erasesize),
                          static_cast<uint32_t>((end - i) * info.erasesize)};
    if (VEXADevIoctl(fd.get(), MEMERASE, &range) < 0) {
      syslog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", dev, errno);
      return -1;
    }
    i = end;
  }
  return 0;
}

}  // namespace vexa::boot
