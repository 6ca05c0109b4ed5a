// NOR flash simulated by a regular file (see platform/flash_sim.h).
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "internal/flash_sim.h"
#include "platform/mtd_abi.h"

namespace vexa::flashsim {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr size_t kFillChunk = 64 * 1024;

bool locked(const struct stat &st) { return (st.st_mode & kWriteBits) == 0; }

ssize_t fail(int err) {
  errno = err;
  return -1;
}

bool pwrite_all(int fd, const unsigned char *p, size_t len, off_t pos) {
  while (len > 0) {
    ssize_t n = ::pwrite(fd, p, len, pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    pos += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool pread_all(int fd, unsigned char *p, size_t len, off_t pos) {
  while (len > 0) {
    ssize_t n = ::pread(fd, p, len, pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    pos += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Sets [pos, pos + len) to 0xFF.
bool fill_erased(int fd, off_t pos, off_t len) {
  static const std::vector<unsigned char> ff(kFillChunk, 0xFF);
  while (len > 0) {
    size_t n = static_cast<size_t>(std::min<off_t>(len, static_cast<off_t>(ff.size())));
    if (!pwrite_all(fd, ff.data(), n, pos)) return false;
    pos += static_cast<off_t>(n);
    len -= static_cast<off_t>(n);
  }
  return true;
}

int get_info(const struct stat &st, void *arg) {
  if (st.st_size > static_cast<off_t>(UINT32_MAX)) return static_cast<int>(fail(EFBIG));
  mtd_info_user info{};
  info.type = MTD_NORFLASH;
  info.flags = MTD_CAP_NORFLASH;
  info.size = static_cast<uint32_t>(st.st_size);
  info.erasesize = VEXA_FLASH_ERASE_BLOCK;
  info.writesize = 1;
  info.oobsize = 0;
  std::memcpy(arg, &info, sizeof info);
  return 0;
}

bool range_ok(const struct stat &st, const erase_info_user &e) {
  uint64_t end = uint64_t{e.start} + e.length;
  return e.start % VEXA_FLASH_ERASE_BLOCK == 0 && e.length % VEXA_FLASH_ERASE_BLOCK == 0 &&
         end <= static_cast<uint64_t>(st.st_size);
}

int erase(int fd, const struct stat &st, const void *arg) {
  erase_info_user e;
  std::memcpy(&e, arg, sizeof e);
  if (!range_ok(st, e)) return static_cast<int>(fail(EINVAL));
  if (locked(st)) return static_cast<int>(fail(EROFS));
  return fill_erased(fd, e.start, e.length) ? 0 : -1;
}

int set_lock(int fd, const struct stat &st, const void *arg, bool lock) {
  erase_info_user e;
  std::memcpy(&e, arg, sizeof e);
  if (!range_ok(st, e)) return static_cast<int>(fail(EINVAL));
  mode_t mode = st.st_mode & 07777;
  mode = lock ? (mode & ~kWriteBits) : (mode | S_IWUSR);
  return ::fchmod(fd, mode);
}

int resize(int fd, const struct stat &st, const void *arg) {
  VEXA_MTD_PART_SIZE ps;
  std::memcpy(&ps, arg, sizeof ps);
  off_t old_size = st.st_size;
  off_t new_size = ps.size;
  if (::ftruncate(fd, new_size) != 0) return -1;
  if (new_size > old_size && !fill_erased(fd, old_size, new_size - old_size)) return -1;
  return 0;
}

int fis_entry(int fd, const struct stat &st, const void *arg) {
  VEXA_MTD_FIS_ENTRY req;
  std::memcpy(&req, arg, sizeof req);
  char want[VEXA_FIS_NAME_SIZE + 1] = {};
  std::memcpy(want, req.name, VEXA_FIS_NAME_SIZE);
  VEXA_FIS_DESC desc;
  for (off_t pos = 0; pos + VEXA_FIS_ENTRY_SIZE <= st.st_size; pos += VEXA_FIS_ENTRY_SIZE) {
    if (!pread_all(fd, reinterpret_cast<unsigned char *>(&desc), sizeof desc, pos)) return -1;
    if (static_cast<unsigned char>(desc.name[0]) == 0xFF) break;
    char name[VEXA_FIS_NAME_SIZE + 1] = {};
    std::memcpy(name, desc.name, VEXA_FIS_NAME_SIZE);
    if (strcasecmp(name, want) != 0) continue;
    desc.flash_base = req.start;
    desc.size = req.size;
    desc.data_length = req.datalen;
    return pwrite_all(fd, reinterpret_cast<const unsigned char *>(&desc), sizeof desc, pos) ? 0
                                                                                            : -1;
  }
  return static_cast<int>(fail(ENOENT));
}

}  // namespace

ssize_t read(int fd, std::string_view dev, void *buf, size_t len) {
  if (fault_hit(Op::kRead, dev)) return fail(EIO);
  return ::read(fd, buf, len);
}

ssize_t write(int fd, std::string_view dev, const struct stat &st, const void *buf, size_t len) {
  if (fault_hit(Op::kWrite, dev)) return fail(EIO);
  bool corrupt = fault_hit(Op::kCorrupt, dev);
  if (locked(st)) return fail(EROFS);
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  if (pos >= st.st_size) return fail(ENOSPC);
  size_t n = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(len), st.st_size - pos));
  if (n == 0) return 0;
  thread_local std::vector<unsigned char> cell;
  cell.resize(n);
  if (!pread_all(fd, cell.data(), n, pos)) return -1;
  const auto *in = static_cast<const unsigned char *>(buf);
  for (size_t i = 0; i < n; ++i) cell[i] &= in[i];
  if (corrupt) cell[0] ^= 0x01;
  if (!pwrite_all(fd, cell.data(), n, pos)) return -1;
  if (::lseek(fd, pos + static_cast<off_t>(n), SEEK_SET) < 0) return -1;
  return static_cast<ssize_t>(n);
}

int ioctl(int fd, std::string_view dev, const struct stat &st, unsigned long request, void *arg) {
  if (!arg) return static_cast<int>(fail(EFAULT));
  Op op;
  switch (request) {
    case MEMGETINFO: op = Op::kGetInfo; break;
    case MEMERASE: op = Op::kErase; break;
    case MEMLOCK: op = Op::kLock; break;
    case MEMUNLOCK: op = Op::kUnlock; break;
    case VEXA_MTD_REQ_PART_SIZE: op = Op::kResize; break;
    case VEXA_MTD_REQ_FIS_ENTRY: op = Op::kFis; break;
    default: return static_cast<int>(fail(ENOTTY));
  }
  if (fault_hit(op, dev)) return static_cast<int>(fail(EIO));
  switch (op) {
    case Op::kGetInfo: return get_info(st, arg);
    case Op::kErase: return erase(fd, st, arg);
    case Op::kLock: return set_lock(fd, st, arg, true);
    case Op::kUnlock: return set_lock(fd, st, arg, false);
    case Op::kResize: return resize(fd, st, arg);
    case Op::kFis: return fis_entry(fd, st, arg);
    default: return static_cast<int>(fail(ENOTTY));
  }
}

}  // namespace vexa::flashsim
