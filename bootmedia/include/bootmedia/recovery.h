/*
 * What an interrupted update needs to put the boot media back: a
 * description of the saved originals (taken right after the backup, kept in
 * the driver's run journal) and the operations that restore them from it.
 *
 * Flash: every partition of the directory is saved whole to
 * "<update dir>/b@ckup/mtd_<name>". Boot partition: the marked images and
 * the partition's checksum list are saved to "<volume>/vexab@ckup/<file>".
 * Digests are SHA-256, 64 lower-case hex digits.
 */
#ifndef BOOTMEDIA_RECOVERY_H
#define BOOTMEDIA_RECOVERY_H

#include <platform/mtd_abi.h>
#include <vlibc/export.h>

#define UPDT_SAVED_DEV_SIZE 64
#define UPDT_SAVED_FILE_SIZE 64
#define UPDT_SHA256_HEX_SIZE 65

typedef struct {
  char szName[VEXA_FIS_NAME_SIZE + 1];  /* directory entry's name */
  char szDev[UPDT_SAVED_DEV_SIZE];      /* its device */
  unsigned int base, size, datalen;     /* its directory entry */
  unsigned int devSize;                 /* the device's size (the saved copy's size) */
  char szSha256[UPDT_SHA256_HEX_SIZE];  /* of the saved copy */
} UPDT_SAVED_PARTITION;

typedef struct {
  char szFile[UPDT_SAVED_FILE_SIZE];    /* file name on the boot partition */
  int blSaved;                          /* 0: the partition had no such file */
  long long llSize;                     /* of the saved copy */
  char szSha256[UPDT_SHA256_HEX_SIZE];  /* of the saved copy ("" when not saved) */
} UPDT_SAVED_IMAGE;

VLIBC_BEGIN_DECLS

/* After UPDTBackupOldPartition: describes the saved copy of each of the
 * count entries into pParts (count rows). Fails (-1, logged) when a device
 * is unknown or a saved copy is missing or not the device's size. */
int UPDTDescribeFlashBackup(const VEXA_FIS_DESC *pEntries, int count,
                            UPDT_SAVED_PARTITION *pParts);

/* Puts every saved partition back: the saved copies are checked against
 * their digests first (any mismatch: -1, nothing touched); then every
 * partition but the directory device szDirDev is given its saved base and
 * size (partitions that shrink first); then each partition whose content
 * differs from its saved copy is erased, written and read back (up to three
 * attempts), the directory device last. 0 when the flash is byte for byte
 * as saved, else -1. */
int UPDTRecoverFlash(const UPDT_SAVED_PARTITION *pParts, int count, const char *szDirDev);

/* After VEXABootBackupImages: describes, for each marked image and the
 * checksum list, whether and what was saved. Returns the number of rows
 * (at most max), or -1 (logged). */
int VEXABootDescribeBackup(UPDT_SAVED_IMAGE *pImages, int max);

/* With the boot partition unlocked: the saved copies are checked against
 * their digests (any mismatch: -1, nothing touched); then each file whose
 * content differs is copied back and read back (up to three attempts), and
 * a file that had no predecessor is removed. 0 when the partition holds
 * the saved files again, else -1. */
int VEXABootRecoverImages(const UPDT_SAVED_IMAGE *pImages, int count);

/* After an interrupted update: a mount of the boot partition at its mount
 * point that the interrupted run left behind (a killed holder's semaphore is
 * given back by the kernel, its mount is not) is taken down, without taking
 * or giving back the lock. 0 when there was none or it is gone, else -1. */
int VEXABootUnmountLeftover(void);

VLIBC_END_DECLS

#endif
