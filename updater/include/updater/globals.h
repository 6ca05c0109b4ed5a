/*
 * Process-wide state of the update driver.
 *
 * Set once during start-up and option parsing of `updater` and read by the
 * stages and by the boot-media operations. Texts are zero-terminated and cut
 * at their buffer size.
 */
#ifndef UPDATER_GLOBALS_H
#define UPDATER_GLOBALS_H

#include <vlibc/export.h>

#define UPDT_VOLUME_SIZE 32        /* at most 31 characters */
#define UPDT_UPDATE_DIR_SIZE 256   /* at most 255 characters */
#define UPDT_DEV_MTD_SIZE 10       /* at most 9 characters */

VLIBC_BEGIN_DECLS

/* Data volume receiving the staged archive and the image backups ("/volume1"). */
extern char gszVolume[UPDT_VOLUME_SIZE];
/* Absolute path of the update directory, the working directory of an update run. */
extern char gszUpdateDir[UPDT_UPDATE_DIR_SIZE];
/* MTD device holding the flash partition directory ("/dev/mtd5" or "/dev/mtd7");
 * empty on boot-partition appliances. */
extern char gszDevMtdPartition[UPDT_DEV_MTD_SIZE];
/* -g given: group update. */
extern int gblGroupUpdate;
/* "/initrd" is missing: the program runs in the installer environment. */
extern int gblNetworkInstall;
/* The junior flash plan applies. */
extern int gblJunior;

VLIBC_END_DECLS

#endif
