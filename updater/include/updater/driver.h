/*
 * The update driver: the command line of `updater` and the update run.
 */
#ifndef UPDATER_DRIVER_H
#define UPDATER_DRIVER_H

#include <vlibc/export.h>

#define UPDT_EVENT_SIZE 64         /* -c event, at most 63 characters */
#define UPDT_VERSION_FILE_SIZE 128 /* -p path, at most 127 characters */

/* Options of one update run. */
typedef struct {
  int blReinstall;   /* -r: no analysis, no verification, no staging */
  int blDecompress;  /* -x: always decompress the archive */
} UPDT_RUN_OPTIONS;

VLIBC_BEGIN_DECLS

/* The whole program: start-up, options, then the update run, the
 * configuration upgrade (-c) or the disk check (-d). Returns the exit status
 * (-1 for an invalid option or a failed -c or -d run). It takes the run lock
 * first: while another updater holds it, nothing is reset or written and an
 * update run ends at once with result 41. */
int UPDTMain(int argc, char *argv[]);

/*
 * The update run from plan selection to the final report. szProgram is
 * argument zero of the command line, whose directory is the update
 * directory. Returns the result code (updater/result.h). The caller holds
 * the run lock (UPDTMain).
 */
int UPDTUpdateRun(const char *szProgram, int blUsbBoot, const UPDT_RUN_OPTIONS *pOpts);

/* Reserves (1) or releases (0) the kernel MTD driver's buffer through the
 * appliance kernel's system call 405. 0, or -1 with errno (ENOSYS: the
 * kernel lacks the call). */
int UPDTMallocMtdDriverBuffer(int flag);

/* Runs the update's bootloader hook "uboot_do_upd.sh" of the working
 * directory, if there is one. -1 only when the shell could not be run. */
int VEXARedBootUpdCheckAndApply(void);

VLIBC_END_DECLS

#endif
