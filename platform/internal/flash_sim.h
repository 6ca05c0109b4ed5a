// The flash simulator's operations on a regular file standing for an MTD
// partition, and its fault-injection rules (see platform/flash_sim.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace vexa::flashsim {

enum class Op { kRead, kWrite, kErase, kGetInfo, kLock, kUnlock, kResize, kFis, kCorrupt };

// Counts one operation `op` on device `dev` against every matching rule of
// VEXA_FLASHSIM_FAULTS; true when one of those rules selects it.
bool fault_hit(Op op, std::string_view dev);

// A simulated device was opened / is about to be closed by this process:
// keeps what the simulator knows about erased cells in step with the file.
void opened(const struct stat &st);
void closing(int fd);

ssize_t read(int fd, std::string_view dev, void *buf, size_t len);
ssize_t write(int fd, std::string_view dev, const struct stat &st, const void *buf, size_t len);
int ioctl(int fd, std::string_view dev, const struct stat &st, unsigned long request, void *arg);

}  // namespace vexa::flashsim
