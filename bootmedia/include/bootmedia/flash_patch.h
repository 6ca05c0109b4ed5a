/*
 * Carrying out the flash plan (patch_info.h) on raw flash: every partition
 * is saved to "b@ckup/mtd_<name>" in the update directory before anything is
 * written, each marked partition is resized, erased, written, read back and
 * recorded in the FIS directory (up to three attempts), and a failed update
 * is rolled back from the saved copies and the old directory entries.
 */
#ifndef BOOTMEDIA_FLASH_PATCH_H
#define BOOTMEDIA_FLASH_PATCH_H

#include <stddef.h>
#include <stdint.h>

#include <platform/mtd_abi.h>
#include <vlibc/export.h>

#define UPDT_FLASH_BACKUP_DIR "b@ckup"
#define UPDT_FLASH_ATTEMPTS 3
#define UPDT_WRITE_CHUNK 16384
#define UPDT_VERIFY_CHUNK 8192

VLIBC_BEGIN_DECLS

/* Progress of stage 'P' while programming: 2 x the bytes of the marked rows
 * (each written once and read back once), and the bytes done so far. The
 * reported value is 60 + gBytesDone * 40 / gBytesTotal (60 when there is
 * nothing to count). */
extern int64_t gBytesTotal;
extern int64_t gBytesDone;

/* Before anything is written, on both boot media (plan of
 * UPDTSelectPatchInfo): every image of the plan that the update directory
 * holds must be a regular file, not a link; when the directory holds the
 * checksum list "checksum.vexa", the list must verify as a whole (trailer
 * required, every named file a regular file that matches, each image
 * listed). 0 (also without a list), or -1 after a log line. */
int UPDTVerifyPatchImages(void);

/* Saves every FIS entry's device to "<update dir>/b@ckup/mtd_<name>". 0 or -1. */
int UPDTBackupOldPartition(const VEXA_FIS_DESC *pEntries, int count);

/* Rewrites the marked rows of gPatchInfo in table order (resize pass first
 * when a row does not fit). pEntries is only checked for presence. 0 or -1. */
int UPDTDoPatch(const VEXA_FIS_DESC *pEntries, int count);

/* Copies szSrc onto the device szDst in chunks of cbChunk bytes, adding to
 * gBytesDone. 0 when exactly llExpected bytes were written, else -1. */
int UPDTCopyFile(const char *szSrc, const char *szDst, long long llExpected, size_t cbChunk);

/* Compares the image szImage with the start of the device szDev in chunks
 * of cbChunk bytes, adding to gBytesDone. 0 when all llExpected bytes of the
 * image matched, else -1. */
int UPDTVerifyFile(const char *szImage, const char *szDev, long long llExpected, size_t cbChunk);

/* Puts the saved content and the old FIS entry back for every marked row,
 * each with up to three attempts (resize, unlock, erase, write, read back,
 * directory entry); a row that fails does not stop the others. 0 when every
 * marked row is back, else -1 (the saved copies are then still needed). */
int UPDTRollBack(const VEXA_FIS_DESC *pEntries, int count);

/* What a rollback left on the flash, row by row. */
typedef struct {
  int marked;     /* rows marked for rewriting, each one the rollback tried */
  int restored;   /* rows back to their saved content and entry */
  int untouched;  /* rows no attempt changed: every attempt failed before the
                     erase (resize, unlock), so the row holds what the
                     programming left there, its directory entry unchanged */
} UPDT_ROLLBACK_RESULT;

/* UPDTRollBack that also tells what the flash holds afterwards (pResult may
 * be NULL). Rows neither restored nor untouched were changed by a failed
 * attempt and hold neither content. */
int UPDTRollBackEx(const VEXA_FIS_DESC *pEntries, int count, UPDT_ROLLBACK_RESULT *pResult);

VLIBC_END_DECLS

#endif
