// Takes a set of file locks with a time-out.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/lock_table.h"

namespace {

using vexa::lock::Entry;

enum class Attempt { kTaken, kRetry, kRefused };

bool holds_shared(int op) { return (op & LOCK_SH) != 0 && (op & LOCK_EX) == 0; }

// One pass over the table. Either every requested lock is taken, or nothing
// this pass did is left behind.
Attempt try_once(std::uint32_t bits, int op) {
  std::uint32_t touched = 0;
  for (Entry &e : vexa::lock::table()) {
    if ((bits & e.bit) == 0) continue;
    if (e.fd >= 0) {
      ++e.refs;
      touched |= e.bit;
      if (holds_shared(e.op) && (op & LOCK_EX) != 0) {
        // A shared lock cannot become exclusive: waiting would never help.
        (void)vexa::lock::unlock_locked(touched);
        return Attempt::kRefused;
      }
      continue;
    }
    // Never through a link: the check above replaced any it found.
    int fd = ::open(e.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // stays not taken; this pass then fails
    if (::flock(fd, op) != 0) {
      (void)::close(fd);
      (void)vexa::lock::unlock_locked(touched);
      return Attempt::kRetry;
    }
    e.fd = fd;
    e.refs = 1;
    e.op = op;
    touched |= e.bit;
  }
  if (touched == bits) return Attempt::kTaken;
  (void)vexa::lock::unlock_locked(touched);
  return Attempt::kRetry;
}

}  // namespace

extern "C" int VLIBCFileLock(int lockRequest, int timeoutSec) {
  if (VLIBCFileLockCheckDir() != 0) return -1;
  if (timeoutSec < 0) {
    VEXA_ERR(ERR_LOCK_FAILED);
    return -1;
  }
  const auto request = static_cast<std::uint32_t>(lockRequest);
  const std::uint32_t bits = request & ~vexa::lock::kOpMask;
  const int op = static_cast<int>(request & vexa::lock::kOpMask);
  // Counted in hundredths of a second: T seconds allow T x 20 + 1 attempts.
  const long long allowance = static_cast<long long>(timeoutSec) * 100;
  long long elapsed = 0;
  for (;;) {
    Attempt a;
    {
      std::lock_guard guard(vexa::lock::table_mutex());
      a = try_once(bits, op);
    }
    if (a == Attempt::kTaken) return 0;
    if (a == Attempt::kRefused || timeoutSec == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    elapsed += 5;
    if (elapsed > allowance) break;
  }
  VEXA_ERR(ERR_LOCK_FAILED);
  return -1;
}
