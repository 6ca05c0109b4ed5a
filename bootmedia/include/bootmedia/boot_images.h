/*
 * Kernel and ramdisk images on the boot partition (appliances that boot
 * from the boot device): the images of the boot-partition plan
 * (patch_info.h) are saved to "<volume>/vexab@ckup", copied from the update
 * directory (the working directory) to VEXA_BOOT_MOUNT_POINT together with
 * their lines of the update's checksum list, verified, and put back when
 * installing fails. The boot lock (boot_lock.h) is held throughout.
 *
 * Checksum list "checksum.vexa", one record per line (at most 511
 * characters), fields separated by blanks or tabs:
 *
 *   <CRC as cksum prints it> <size> <path relative to the list's directory>
 *       <sample offset + size> <sum of the 4 sampled bytes>
 *   # Vexacksum <sum of sizes> <sum of offset fields> <sum of samples>
 *
 * The trailer line is optional where the reader does not require it: the
 * boot partition's list, assembled from the update's lines for its images,
 * has none. The update's own list must end with it (UPDTVerifyPatchImages).
 */
#ifndef BOOTMEDIA_BOOT_IMAGES_H
#define BOOTMEDIA_BOOT_IMAGES_H

#include <vlibc/export.h>

#define VEXA_BOOT_BACKUP_DIR "vexab@ckup"
#define VEXA_CKSUM_LIST "checksum.vexa"
#define VEXA_CKSUM_TRAILER "Vexacksum"
/* Stem of the private scratch file of the checksum tool's output
 * ("/tmp/cksum.XXXXXX", created exclusively, removed after each entry). */
#define VEXA_CKSUM_TMP_STEM "cksum."
#define VEXA_CKSUM_TOOL "/usr/bin/cksum"

/* Fixed (offset, sample) of files that have no bytes to sample; whatever
 * writes checksum lists uses the same values. Their size is 0. */
#define VEXA_CKSUM_BLK_OFFSET 1
#define VEXA_CKSUM_BLK_SAMPLE 1021
#define VEXA_CKSUM_CHR_OFFSET 2
#define VEXA_CKSUM_CHR_SAMPLE 1022
#define VEXA_CKSUM_FIFO_OFFSET 3
#define VEXA_CKSUM_FIFO_SAMPLE 1023
#define VEXA_CKSUM_EMPTY_SAMPLE 1024 /* empty file: offset 0 */

/* Results of VEXACksumVerify and VEXACksumSample (0 is success). */
#define VEXA_CKSUM_ERR_PARAM 1    /* no directory or path */
#define VEXA_CKSUM_ERR_OPEN 2     /* list, file or scratch file cannot be opened */
#define VEXA_CKSUM_ERR_FORMAT 3   /* empty line or missing field */
#define VEXA_CKSUM_ERR_STAT 4     /* listed file cannot be examined */
#define VEXA_CKSUM_ERR_TOOL 5     /* checksum command failed */
#define VEXA_CKSUM_ERR_SAMPLE 6   /* sample cannot be taken */
#define VEXA_CKSUM_ERR_MISMATCH 7 /* CRC, size or sample differs */
#define VEXA_CKSUM_ERR_TRAILER 8  /* trailer differs or is missing where required */
#define VEXA_CKSUM_ERR_EMPTY 9    /* no entry verified, or a file that must be listed is not */
#define VEXA_CKSUM_ERR_KIND 10    /* the update's list names a link, a special file or a path leaving its directory */

VLIBC_BEGIN_DECLS

/* Marks the rows whose image the update carries; -1 when a required image
 * is missing or a file cannot be examined, else 0. */
int VEXABootInitPatch(void);
/* Copies the current images of the marked rows into "<gszVolume>/vexab@ckup". 0 or -1. */
int VEXABootBackupImages(void);
/* Installs the marked images; unless blReinstall, also the boot partition's
 * checksum list assembled from the update's list. 0 or -1. */
int VEXABootInstallImages(int blReinstall);
/* Puts back every marked image from the backup, or deletes it when it had
 * no backup. -1 when any image could not be put back, else 0. */
int VEXABootRestoreImages(void);
/* Verifies the boot partition against its checksum list (not in a group update). 0 or -1. */
int VEXABootVerifyPatch(void);

/* Verifies the list "checksum.vexa" of szDir. 0, or a VEXA_CKSUM_ERR_ code. */
int VEXACksumVerify(const char *szDir, int blTrailerRequired);

/*
 * Samples szPath (not following a symbolic link): *pllSize = its size,
 * *pllOffset = llOffsetField - size (a negative llOffsetField picks a random
 * offset below the size), *pllSample = the sum of the 4 bytes at that offset
 * (moved back to fit in the file; missing bytes count 0), or the offset
 * itself for a symbolic link, or the fixed values above. 0 or a
 * VEXA_CKSUM_ERR_ code.
 */
int VEXACksumSample(const char *szPath, long long llOffsetField, long long *pllOffset,
                    long long *pllSample, long long *pllSize);

VLIBC_END_DECLS

#endif
