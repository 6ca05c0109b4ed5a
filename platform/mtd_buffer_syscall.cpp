// The appliance kernel's system call that reserves or frees the MTD driver
// buffer. Kernels without it answer ENOSYS.
//
// The call takes one argument; the others are passed as zeros. On a 32-bit
// ARM kernel without the appliance's additions, number 405 is another call
// (clock_adjtime64: clock id, time adjustment); left undefined, the second
// register could name a readable adjustment and, as root, set the clock.
// With zeros such a kernel fails the call (EFAULT) and changes nothing.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/device_io.h"

extern "C" long VEXAMtdBufferSyscall(int flag) {
  return ::syscall(VEXA_SYS_MTD_BUFFER, flag, 0L, 0L, 0L, 0L, 0L);
}
