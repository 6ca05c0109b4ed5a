/*
 * What the boot-media operations take from the program that runs them: the
 * update directory, the data volume, the flash directory device, the junior
 * and group-update flags, how to report progress and how to run a command
 * line. The driver sets it once the update directory is known, before it
 * uses the boot media; the boot media keep a copy of the value. The flash
 * directory device is not part of it: the plan selection chooses it and the
 * boot media keep it (UPDTFlashDirectoryDevice, bootmedia/patch_info.h).
 */
#ifndef BOOTMEDIA_CONTEXT_H
#define BOOTMEDIA_CONTEXT_H

#include <stddef.h>

#include <vlibc/export.h>

#define UPDT_BOOT_DIR_SIZE 256    /* at most 255 characters */
#define UPDT_BOOT_VOLUME_SIZE 32  /* at most 31 characters */

VLIBC_BEGIN_DECLS

typedef struct {
  /* Absolute path of the update directory: the images are read from it,
   * the flash backups go to "<szUpdateDir>/b@ckup". */
  char szUpdateDir[UPDT_BOOT_DIR_SIZE];
  /* Data volume: the boot images are saved to "<szVolume>/vexab@ckup". */
  char szVolume[UPDT_BOOT_VOLUME_SIZE];
  /* The junior flash plan applies. */
  int blJunior;
  /* A group update: the boot partition is not verified. */
  int blGroupUpdate;
  /* Reports stage and value to the caller; NULL reports nothing. */
  int (*pfnProgress)(char chStage, int value);
  /* Runs a shell command line: 0 when it ran and exited with status 0,
   * else -1. NULL runs it with the core library's shell runner. */
  int (*pfnExecute)(const char *szCmd);
} UPDT_BOOT_CONTEXT;

/* Copies *pCtx for the boot-media operations of this process (its texts
 * cut at their last byte); NULL sets the empty context (empty texts, no
 * flags, no progress reports, the core library's runner). The empty context
 * is also in force before the first call. */
void UPDTBootSetContext(const UPDT_BOOT_CONTEXT *pCtx);

VLIBC_END_DECLS

#endif
