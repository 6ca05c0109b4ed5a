/*
 * What the boot-media operations take from the program that runs them: the
 * update directory, the data volume, the flash directory device, the junior
 * and group-update flags, how to report progress and how to run a command
 * line. The driver sets it once before it uses the boot media; the texts it
 * points to stay owned (and may be filled in later) by the caller.
 */
#ifndef BOOTMEDIA_CONTEXT_H
#define BOOTMEDIA_CONTEXT_H

#include <stddef.h>

#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

typedef struct {
  /* Update directory: the flash backups go to "<szUpdateDir>/b@ckup". */
  const char *szUpdateDir;
  /* Data volume: the boot images are saved to "<szVolume>/vexab@ckup". */
  const char *szVolume;
  /* Flash directory device: UPDTSelectPatchInfo writes the chosen device
   * here (cut to cbDevMtdPartition), programming and rollback read it.
   * NULL: a buffer of the boot media's own. */
  char *szDevMtdPartition;
  size_t cbDevMtdPartition;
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

/* Copies *pCtx for the boot-media operations of this process; NULL sets
 * the empty context (empty texts, a device buffer of the boot media's own,
 * no flags, no progress reports, the core library's runner). The empty
 * context is also in force before the first call. */
void UPDTBootSetContext(const UPDT_BOOT_CONTEXT *pCtx);

VLIBC_END_DECLS

#endif
