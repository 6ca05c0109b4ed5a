// The flash simulator's operations on a regular file standing for an MTD
// partition, and its fault-injection rules (see platform/flash_sim.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexa::flashsim {

enum class Op { kRead, kWrite, kErase, kGetInfo, kLock, kUnlock, kResize, kFis, kCorrupt, kCopy };

// The simulator's variables (VEXA_FLASHSIM_FAULTS, _COUNT, _TIMING,
// _DEVICE_TIME; null when unset), read in one pass over the environment at
// the start of each simulated operation and used for all of its checks.
struct Env {
  const char *faults = nullptr, *count = nullptr, *timing = nullptr, *device_time = nullptr;
};
Env read_env();

// Counts one operation `op` on device `dev` against every matching failure
// rule of VEXA_FLASHSIM_FAULTS; true when one of those rules selects it.
bool fault_hit(const Env &env, Op op, std::string_view dev);

// Kind of a rule: a failure ("<op>"), a kill before the operation
// ("kill-<op>") or a kill after part of it ("tear-<op>").
enum class Action { kFail, kKill, kTear };

// What a kill rule asks of an operation: nothing, die before it, or do part
// of it and then die.
enum class Kill { kNone, kBefore, kTorn };

// For an operation that changes a device: counts it (VEXA_FLASHSIM_COUNT)
// and against every matching kill rule. Any other operation: kNone.
Kill kill_point(const Env &env, Op op, std::string_view dev);

// Ends the process at once, as a power cut would (SIGKILL to itself).
[[noreturn]] void die();

// A simulated device was opened / is about to be closed by this process:
// keeps what the simulator knows about erased cells in step with the file.
void opened(const struct stat &st);
void closing(int fd);

// Device time (VEXA_FLASHSIM_TIMING, VEXA_FLASHSIM_DEVICE_TIME): charges an
// erase of `length` bytes (torn: power lost half way), or programming of
// `bytes` bytes. Nothing when no profile is set.
void charge_erase(const Env &env, uint64_t length, bool torn);
void charge_program(const Env &env, uint64_t bytes);

ssize_t read(int fd, std::string_view dev, void *buf, size_t len);
ssize_t write(int fd, std::string_view dev, const struct stat &st, const void *buf, size_t len);
int ioctl(int fd, std::string_view dev, const struct stat &st, unsigned long request, void *arg);

}  // namespace vexa::flashsim
