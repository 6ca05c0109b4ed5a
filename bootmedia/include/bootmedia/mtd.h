/*
 * Operations on one raw flash partition (an MTD device given by its path).
 *
 * Every operation opens the device, issues one or two requests through the
 * kernel seam (platform/device_io.h) and closes it again; nothing is cached.
 * Failures are logged at error priority and return -1; the library error
 * state is not touched.
 */
#ifndef BOOTMEDIA_MTD_H
#define BOOTMEDIA_MTD_H

#include <platform/mtd_abi.h>
#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/* Erases the whole partition (MEMERASE from 0 over its size). 0 or -1. */
int VEXAMTDErasePartition(const char *szDev);

/* MEMGETINFO into pInfo; cbInfo must be at least 32 (sizeof(struct
 * mtd_info_user)) and that many bytes are zeroed first. 0 or -1. */
int VEXAMTDGetDeviceInfo(const char *szDev, struct mtd_info_user *pInfo, int cbInfo);

/*
 * Reads the FIS directory of szDev, 256-byte entries up to the first whose
 * first byte is 0xFF. With pBuf NULL and cbBuf 0 only counts; otherwise
 * copies the entries into pBuf (cbBuf > 0 bytes; a directory that does not
 * fit fails). Returns the number of entries and stores the bytes they take
 * in *pcbOut, or -1 (also when the device ends inside an entry).
 */
int VEXAMTDGetPartitionInfo(const char *szDev, VEXA_FIS_DESC *pBuf, int cbBuf, int *pcbOut);

/* Asks the kernel to move/resize the partition of szDev to (start, size). 0 or -1. */
int VEXAMTDModifyPartitionSize(const char *szDev, unsigned int start, unsigned int size);

/* Asks the kernel to rewrite, in the FIS directory on szDev, the entry
 * named in pEntry. 0 or -1. */
int VEXAMTDModifyFISEntry(const char *szDev, const VEXA_MTD_FIS_ENTRY *pEntry);

/* Locks (blLock 1) or unlocks (any other value) the whole partition. 0 or -1. */
int VEXAMTDILock(const char *szDev, int blLock);
/* VEXAMTDILock(szDev, 1). */
int VEXAMTDLockPartition(const char *szDev);
/* VEXAMTDILock(szDev, 0). */
int VEXAMTDUnlockPartition(const char *szDev);

/* Fills a request entry: name zero-filled with at most 15 characters of
 * szName (which need not be terminated within 16 bytes), then the values. */
void VEXAMTDFillFISEntry(VEXA_MTD_FIS_ENTRY *pEntry, const char *szName, unsigned int start,
                         unsigned int size, unsigned int datalen);

VLIBC_END_DECLS

#endif
