// NOR flash simulated by a regular file (see platform/flash_sim.h).
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/internal/flash_sim.h"
#include "platform/mtd_abi.h"

namespace vexa::flashsim {
namespace {

// A device counts as locked when none of these bits is set; set_lock clears all three to lock and
// sets only S_IWUSR to unlock.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// fill_erased writes 0xFF in pieces of at most this size, so erasing a large range needs no buffer
// as big as the range.
constexpr size_t kFillChunk = 64 * 1024;

bool locked(const struct stat &st) { return (st.st_mode & kWriteBits) == 0; }

ssize_t fail(int err) {
  errno = err;
  return -1;
}

// Resumes after a short write and retries on EINTR; pwrite leaves the descriptor's offset where it
// was.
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

// A read that meets end of file before len bytes fails with EIO, so callers never work on cells
// past the file's end.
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
    // Example: len of 150 KiB is written as 64, 64 and 22 KiB.
    size_t n = static_cast<size_t>(std::min<off_t>(len, static_cast<off_t>(ff.size())));
    if (!pwrite_all(fd, ff.data(), n, pos)) return false;
    pos += static_cast<off_t>(n);
    len -= static_cast<off_t>(n);
  }
  return true;
}

// What this process knows to be erased: for a partition file, the tail
// [erased_from, size) that this process erased and has not written since.
// Writes into that tail need not read the cells back before programming
// them. The knowledge is checked when the device is opened (same inode,
// size, modification and change times as when this process last closed it
// after a change) and dropped on any mismatch, resize or failure. Changes by
// another process while the device is open here are not noticed.
struct Tail {
  off_t erased_from = 0;
  bool dirty = false;  // changed since its state was recorded
  // Size and times as closing recorded them; opened compares them with the file to decide whether
  // the tail can still be trusted.
  off_t size = 0;
  struct timespec mtime {}, ctime {};
};

struct Tails {
  std::mutex mu;
  // Keyed by device and inode, so two paths naming one file share one entry.
  std::map<std::pair<dev_t, ino_t>, Tail> by_file;
};

Tails &tails() {
  static Tails t;
  return t;
}

std::pair<dev_t, ino_t> key(const struct stat &st) { return {st.st_dev, st.st_ino}; }

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Start of the known erased tail of the file, or -1.
off_t known_erased_from(const struct stat &st) {
  Tails &t = tails();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.by_file.find(key(st));
  // A recorded size that differs from the file's means the entry no longer fits: it reads as
  // unknown but is not removed here.
  return it == t.by_file.end() || it->second.size != st.st_size ? -1 : it->second.erased_from;
}

void set_erased_from(const struct stat &st, off_t from) {
  Tails &t = tails();
  std::lock_guard<std::mutex> lock(t.mu);
  // operator[] creates the entry when none exists; dirty keeps opened from checking it against
  // stale times.
  Tail &tail = t.by_file[key(st)];
  tail.erased_from = from;
  tail.size = st.st_size;
  tail.dirty = true;
}

void forget_erased(const struct stat &st) {
  Tails &t = tails();
  std::lock_guard<std::mutex> lock(t.mu);
  t.by_file.erase(key(st));
}

// NOR programming: a written bit can only clear a cell's bit.
void and_into(unsigned char *__restrict cells, const unsigned char *__restrict in, size_t n) {
  // Example: cell 0xF0 programmed with 0x3C becomes 0x30.
  for (size_t i = 0; i < n; ++i) cells[i] &= in[i];
}

// Programs n bytes at pos as NOR flash does (AND into the cells).
void cell_program(int fd, const unsigned char *in, size_t n, off_t pos) {
  std::vector<unsigned char> cell(n);
  // On a failed read nothing is written; the only caller dies right after, so no result is
  // returned.
  if (!pread_all(fd, cell.data(), n, pos)) return;
  and_into(cell.data(), in, n);
  (void)pwrite_all(fd, cell.data(), n, pos);
}

int get_info(const struct stat &st, void *arg) {
  // mtd_info_user holds a 32-bit size, so a larger file fails with EFBIG instead of reporting a
  // cut size.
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
  // Summed in 64 bits so that start + length cannot wrap and slip under the size check.
  uint64_t end = uint64_t{e.start} + e.length;
  return e.start % VEXA_FLASH_ERASE_BLOCK == 0 && e.length % VEXA_FLASH_ERASE_BLOCK == 0 &&
         end <= static_cast<uint64_t>(st.st_size);
}

int erase(const Env &env, int fd, const struct stat &st, const void *arg, bool torn) {
  erase_info_user e;
  std::memcpy(&e, arg, sizeof e);
  // The range is checked before the lock, so a bad range on a locked device gives EINVAL.
  if (!range_ok(st, e)) return static_cast<int>(fail(EINVAL));
  if (locked(st)) return static_cast<int>(fail(EROFS));
  if (torn) {
    // Power lost half way: the first half of the range is erased.
    (void)fill_erased(fd, e.start, e.length / 2);
    charge_erase(env, e.length, true);
    die();
  }
  // Read before the fill: the tail as it was before this erase.
  off_t known = known_erased_from(st);
  if (!fill_erased(fd, e.start, e.length)) {
    forget_erased(st);
    return -1;
  }
  charge_erase(env, e.length, false);
  off_t start = e.start;
  // Only a range reaching the end of the file can lower the tail. Example: tail at 0x30000 of
  // 0x40000, erasing [0x20000, 0x40000) moves it to 0x20000; erasing [0x10000, 0x20000) leaves it
  // at 0x30000.
  if (start + static_cast<off_t>(e.length) == st.st_size && (known < 0 || known > start)) {
    set_erased_from(st, start);
  } else if (known >= 0) {
    set_erased_from(st, known);
  }
  return 0;
}

int set_lock(int fd, const struct stat &st, const void *arg, bool lock) {
  erase_info_user e;
  std::memcpy(&e, arg, sizeof e);
  if (!range_ok(st, e)) return static_cast<int>(fail(EINVAL));
  mode_t mode = st.st_mode & 07777;
  // The range is only checked: the mode change covers the whole file, and unlocking restores only
  // the owner's write bit.
  mode = lock ? (mode & ~kWriteBits) : (mode | S_IWUSR);
  return ::fchmod(fd, mode);
}

int resize(int fd, const struct stat &st, const void *arg) {
  VEXA_MTD_PART_SIZE ps;
  std::memcpy(&ps, arg, sizeof ps);
  off_t old_size = st.st_size;
  off_t new_size = ps.size;
  // Dropped before truncating, so a failed truncate leaves no tail that no longer matches the
  // file.
  forget_erased(st);
  if (::ftruncate(fd, new_size) != 0) return -1;
  // ftruncate extends with zero bytes; they are set to 0xFF so the new space reads as erased.
  // Shrinking needs nothing more.
  if (new_size > old_size && !fill_erased(fd, old_size, new_size - old_size)) return -1;
  return 0;
}

int fis_entry(int fd, const struct stat &st, const void *arg, bool torn) {
  VEXA_MTD_FIS_ENTRY req;
  std::memcpy(&req, arg, sizeof req);
  forget_erased(st);
  // One byte longer and zeroed, so a name filling all VEXA_FIS_NAME_SIZE bytes is still
  // terminated.
  char want[VEXA_FIS_NAME_SIZE + 1] = {};
  std::memcpy(want, req.name, VEXA_FIS_NAME_SIZE);
  VEXA_FIS_DESC desc;
  for (off_t pos = 0; pos + VEXA_FIS_ENTRY_SIZE <= st.st_size; pos += VEXA_FIS_ENTRY_SIZE) {
    if (!pread_all(fd, reinterpret_cast<unsigned char *>(&desc), sizeof desc, pos)) return -1;
    // A slot whose name starts with 0xFF is erased and ends the table.
    if (static_cast<unsigned char>(desc.name[0]) == 0xFF) break;
    char name[VEXA_FIS_NAME_SIZE + 1] = {};
    std::memcpy(name, desc.name, VEXA_FIS_NAME_SIZE);
    // Names compare without regard to case; only the first match is rewritten.
    if (strcasecmp(name, want) != 0) continue;
    desc.flash_base = req.start;
    desc.size = req.size;
    desc.data_length = req.datalen;
    if (torn) {
      // Power lost half way: name and base written, size and length not.
      (void)pwrite_all(fd, reinterpret_cast<const unsigned char *>(&desc),
                       offsetof(VEXA_FIS_DESC, size), pos);
      die();
    }
    return pwrite_all(fd, reinterpret_cast<const unsigned char *>(&desc), sizeof desc, pos) ? 0
                                                                                            : -1;
  }
  return static_cast<int>(fail(ENOENT));
}

}  // namespace

// A dirty entry holds this process's own changes and is kept; a clean one survives only if size,
// mtime and ctime match what closing recorded.
void opened(const struct stat &st) {
  Tails &t = tails();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.by_file.find(key(st));
  if (it == t.by_file.end() || it->second.dirty) return;
  if (it->second.size != st.st_size || !same_time(it->second.mtime, st.st_mtim) ||
      !same_time(it->second.ctime, st.st_ctim)) {
    t.by_file.erase(it);
  }
}

void closing(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  Tails &t = tails();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.by_file.find(key(st));
  // Clean entries keep their earlier record, which still describes the file.
  if (it == t.by_file.end() || !it->second.dirty) return;
  it->second.dirty = false;
  it->second.size = st.st_size;
  it->second.mtime = st.st_mtim;
  it->second.ctime = st.st_ctim;
}

ssize_t read(int fd, std::string_view dev, void *buf, size_t len) {
  // A read fault stops before any data moves.
  if (fault_hit(read_env(), Op::kRead, dev)) return fail(EIO);
  return ::read(fd, buf, len);
}

ssize_t write(int fd, std::string_view dev, const struct stat &st, const void *buf, size_t len) {
  const Env env = read_env();
  const Kill kill = kill_point(env, Op::kWrite, dev);
  // Kill points come before faults and the lock check, so a kill rule fires even on a locked
  // device.
  if (kill == Kill::kBefore) die();
  if (fault_hit(env, Op::kWrite, dev)) return fail(EIO);
  bool corrupt = fault_hit(env, Op::kCorrupt, dev);
  if (locked(st)) return fail(EROFS);
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  if (pos >= st.st_size) return fail(ENOSPC);
  // A write crossing the end is cut to what fits: size 100, pos 90, len 20 gives n = 10.
  size_t n = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(len), st.st_size - pos));
  if (n == 0) return 0;
  off_t erased_from = known_erased_from(st);
  off_t end = pos + static_cast<off_t>(n);
  if (kill == Kill::kTorn) {
    // Power lost half way: the first half of the data is programmed.
    cell_program(fd, static_cast<const unsigned char *>(buf), n / 2, pos);
    charge_program(env, n / 2);
    die();
  }
  // A corrupt fault takes the slower path below so the flipped bit is applied.
  if (erased_from >= 0 && pos >= erased_from && !corrupt) {
    // Erased cells take the written bits as they are.
    ssize_t done = ::write(fd, buf, n);
    if (done != static_cast<ssize_t>(n)) {
      forget_erased(st);
      return done < 0 ? -1 : fail(EIO);
    }
    // The tail now starts after the data just written.
    set_erased_from(st, end);
    charge_program(env, n);
    return done;
  }
  // Reused per thread so writes in many small chunks allocate only when a chunk grows.
  thread_local std::vector<unsigned char> cell;
  cell.resize(n);
  if (!pread_all(fd, cell.data(), n, pos)) return -1;
  and_into(cell.data(), static_cast<const unsigned char *>(buf), n);
  // Flips the lowest bit of the first byte after programming.
  if (corrupt) cell[0] ^= 0x01;
  if (!pwrite_all(fd, cell.data(), n, pos)) {
    forget_erased(st);
    return -1;
  }
  // A write below the tail leaves it; one reaching into it pushes it on, e.g. tail 0x1000 and
  // write [0xFF0, 0x1010) give 0x1010.
  if (erased_from >= 0) set_erased_from(st, std::max(erased_from, end));
  charge_program(env, n);
  // pwrite left the offset unchanged, so it is advanced as ::write would.
  if (::lseek(fd, end, SEEK_SET) < 0) return -1;
  return static_cast<ssize_t>(n);
}

int ioctl(int fd, std::string_view dev, const struct stat &st, unsigned long request, void *arg) {
  // Checked before the request is decoded, so a null argument gives EFAULT even for an unknown
  // request.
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
  const Env env = read_env();
  const Kill kill = kill_point(env, op, dev);
  const bool torn = kill == Kill::kTorn;
  // Only erase and fis have torn variants; any other torn kill dies before the request runs.
  if (kill == Kill::kBefore || (torn && op != Op::kErase && op != Op::kFis)) die();
  if (fault_hit(env, op, dev)) return static_cast<int>(fail(EIO));
  switch (op) {
    case Op::kGetInfo: return get_info(st, arg);
    case Op::kErase: return erase(env, fd, st, arg, torn);
    case Op::kLock: return set_lock(fd, st, arg, true);
    case Op::kUnlock: return set_lock(fd, st, arg, false);
    case Op::kResize: return resize(fd, st, arg);
    case Op::kFis: return fis_entry(fd, st, arg, torn);
    default: return static_cast<int>(fail(ENOTTY));
  }
}

}  // namespace vexa::flashsim
