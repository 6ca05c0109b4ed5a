// The appliance kernel's system call that reserves or frees the MTD driver
// buffer. Kernels without it answer ENOSYS.
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/device_io.h"

extern "C" long VEXAMtdBufferSyscall(int flag) { return ::syscall(VEXA_SYS_MTD_BUFFER, flag); }
