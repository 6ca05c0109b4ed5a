/*
 * The kernel seam of the appliance: every MTD request and every read and
 * write of a flash device, and the appliance kernel's system call 405, pass
 * through here.
 *
 * A character device goes to the kernel (open, ioctl, read, write as they
 * are). A regular file at the device path is the flash simulator: the file
 * is the partition's content and behaves like NOR flash (see flash_sim.h).
 * Source image files are not devices: read them with read(2) directly.
 *
 * The functions keep the system-call conventions: -1 with errno set on
 * failure.
 */
#ifndef PLATFORM_DEVICE_IO_H
#define PLATFORM_DEVICE_IO_H

#include <stddef.h>
#include <sys/types.h>

#include <platform/mtd_abi.h>
#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/* open(2) of a device path (O_CLOEXEC added). Returns the descriptor or -1. */
int VEXADevOpen(const char *szPath, int flags);
/* close(2) of a descriptor from VEXADevOpen. */
int VEXADevClose(int fd);
/* read(2) from a device at its current position. */
ssize_t VEXADevRead(int fd, void *pBuf, size_t cb);
/* write(2) to a device at its current position; on simulated flash a write
 * can only clear bits. */
ssize_t VEXADevWrite(int fd, const void *pBuf, size_t cb);
/* lseek(2) of a device to the absolute offset: the new offset, or -1. */
off_t VEXADevSeek(int fd, off_t offset);
/* ioctl(2) with a pointer argument: MEMGETINFO, MEMERASE, MEMLOCK, MEMUNLOCK,
 * VEXA_MTD_REQ_PART_SIZE, VEXA_MTD_REQ_FIS_ENTRY. */
int VEXADevIoctl(int fd, unsigned long request, void *pArg);
/* Copies the regular file szFrom over szTo as cp(1) does (an existing file
 * is truncated and rewritten, a new one takes szFrom's permission bits),
 * then syncs it: the boot-partition image copies. Under the simulator's kill
 * rules (flash_sim.h) it is the operation "copy" on szTo. 0 or -1 (errno). */
int VEXAFileCopy(const char *szFrom, const char *szTo);
/* System call VEXA_SYS_MTD_BUFFER with the flag (1 reserve, 0 release):
 * its result, -1 with errno on failure (ENOSYS on a kernel without it). */
long VEXAMtdBufferSyscall(int flag);

VLIBC_END_DECLS

#endif
