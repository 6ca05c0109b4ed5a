// The process-wide table of lock files behind vlibc/lock.h.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

namespace vexa::lock {

inline constexpr const char *kLockDir = "/tmp/lock";
// Lowest four bits of a request: the flock operation.
inline constexpr std::uint32_t kOpMask = 0xF;

struct Entry {
  const char *path;
  std::uint32_t bit;
  int fd = -1;        // open lock file while this process holds the lock
  int refs = 0;       // how many times it is held
  int op = 0;         // operation it was taken with
};

// Entries in the order requests take them.
std::span<Entry> table();
// Serialises the table between threads of one process.
std::mutex &table_mutex();

// Releases one count of each held entry in `bits`; the caller holds the mutex.
int unlock_locked(std::uint32_t bits);

}  // namespace vexa::lock
