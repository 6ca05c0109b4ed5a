// The kernel seam: a character device goes to the kernel, a regular file to
// the flash simulator.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/internal/flash_sim.h"
#include "platform/device_io.h"
#include "corelib/internal/diag.h"

namespace {

// What VEXADevOpen learnt about each open device descriptor: its path (fault
// rules name devices) and whether it is simulated (a descriptor keeps its file).
// For a simulated one also the file's state (size, mode, identity) as of
// `requests`: it stays good until this process sends a request to a
// simulated device (a resize, lock or erase changes it; a write does not),
// so that writes in many small chunks need not fstat the file each time.
struct OpenDev {
  std::string path;
  bool simulated = false;
  struct stat st {};
  unsigned long requests = 0;
};

// Requests this process sent to simulated devices.
std::atomic<unsigned long> sim_requests{0};

struct Paths {
  std::mutex mu;
  std::map<int, OpenDev> by_fd;
};

Paths &paths() {
  static Paths p;
  return p;
}

std::string path_of(int fd) {
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.by_fd.find(fd);
  return it == p.by_fd.end() ? std::string() : it->second.path;
}

// 1 simulated (its path stored in `path` when given), 0 kernel, -1 not
// opened through VEXADevOpen.
int known_kind(int fd, std::string *path = nullptr) {
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.by_fd.find(fd);
  if (it == p.by_fd.end()) return -1;
  if (!it->second.simulated) return 0;
  if (path) *path = it->second.path;
  return 1;
}

// 1: simulated (regular file), 0: kernel, -1: fstat failed.
int simulated(int fd, struct stat &st) {
  if (::fstat(fd, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? 1 : 0;
}

}  // namespace

extern "C" int VEXADevOpen(const char *szPath, int flags) {
  if (!szPath) {
    errno = EFAULT;
    return -1;
  }
  // Simulated flash reads the cells it writes to (a write can only clear
  // bits), so a simulated device opened write-only is opened read-write.
  struct stat st;
  if ((flags & O_ACCMODE) == O_WRONLY && ::stat(szPath, &st) == 0 && S_ISREG(st.st_mode)) {
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  int fd = ::open(szPath, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  bool sim = simulated(fd, st) == 1;
  if (sim) vexa::flashsim::opened(st);
  const bool known = VEXA_ENTRY(false, [&] {
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mu);
    p.by_fd[fd] = OpenDev{szPath, sim, st, sim_requests.load()};
    return true;
  });
  if (!known) {
    (void)::close(fd);
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

extern "C" int VEXADevClose(int fd) {
  if (known_kind(fd) == 1) vexa::flashsim::closing(fd);
  {
    Paths &p = paths();
    std::lock_guard<std::mutex> lock(p.mu);
    p.by_fd.erase(fd);
  }
  return ::close(fd);
}

extern "C" ssize_t VEXADevRead(int fd, void *pBuf, size_t cb) {
  struct stat st;
  // One look-up for the kind and the path: reads come in many small chunks.
  thread_local std::string path;
  path.clear();
  int kind = known_kind(fd, &path);
  if (kind < 0 && (kind = simulated(fd, st)) == 1) path = path_of(fd);
  switch (kind) {
    case 0: return ::read(fd, pBuf, cb);
    case 1: return vexa::flashsim::read(fd, path, pBuf, cb);
    default: return -1;
  }
}

// For a simulated descriptor from VEXADevOpen: its path and the file's
// state (fstat again only after a request). False for anything else.
static bool sim_state(int fd, std::string &path, struct stat &st) {
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.by_fd.find(fd);
  if (it == p.by_fd.end() || !it->second.simulated) return false;
  OpenDev &d = it->second;
  const unsigned long now = sim_requests.load();
  if (d.requests != now) {
    if (::fstat(fd, &d.st) != 0 || !S_ISREG(d.st.st_mode)) return false;
    d.requests = now;
  }
  path = d.path;
  st = d.st;
  return true;
}

extern "C" ssize_t VEXADevWrite(int fd, const void *pBuf, size_t cb) {
  struct stat st;
  thread_local std::string path;
  if (sim_state(fd, path, st)) return vexa::flashsim::write(fd, path, st, pBuf, cb);
  switch (simulated(fd, st)) {
    case 0: return ::write(fd, pBuf, cb);
    case 1: return vexa::flashsim::write(fd, path_of(fd), st, pBuf, cb);
    default: return -1;
  }
}

extern "C" off_t VEXADevSeek(int fd, off_t offset) { return ::lseek(fd, offset, SEEK_SET); }

extern "C" int VEXADevIoctl(int fd, unsigned long request, void *pArg) {
  struct stat st;
  switch (simulated(fd, st)) {
    case 0: return ::ioctl(fd, request, pArg);
    case 1: {
      const int r = vexa::flashsim::ioctl(fd, path_of(fd), st, request, pArg);
      ++sim_requests;  // the file's size or mode may have changed
      return r;
    }
    default: return -1;
  }
}
