/*
 * Stage C of an update (the root-file-system archive, packages and index
 * database placed on the data volume for the next boot), the copy of the new
 * boot files for system migration, and the disk check of the installer.
 */
#ifndef UPDATER_STAGING_H
#define UPDATER_STAGING_H

#include <vlibc/export.h>

#include "updater/version.h"

#define UPDT_SYSTEM_PATCH_FILE_SIZE 64  /* bytes of one record of UPDTSystemPatchFileGet */
#define UPDT_MIGRATION_DIR "/.vexa/patch"
#define UPDT_GROUP_INSTALL_MARKER "/tmp/lock.grinst"

VLIBC_BEGIN_DECLS

/*
 * Places "hda1.tgz" of gszUpdateDir on gszVolume, decompressed as
 * "VexaUpgrade.tar" (when there is room, or always with blDecompress) or
 * moved as "VexaUpgrade.tar.gz", then moves "packages" and "indexdb.tgz".
 * Reports progress C from 0 to 70 meanwhile. 0 staged, -1 failed (and
 * nothing of the archive nor the packages is left on the volume).
 */
int UPDTStageSystemArchive(const UPDT_VERSION *pNew, int blDecompress);

/* Copies the new boot files into /tmpRoot/.vexa/patch of the installed
 * system. Failures are logged only. */
void UPDTBackupMigrationImages(void);

/*
 * The disk check (-d): may the update whose VERSION is in the directory
 * gszVolume be installed over the system on the disk? 0 yes (also when the
 * disk holds no readable system), 5, 7, 9, 10 or 13 no; -1 when not run in
 * the installer environment.
 */
int UPDTCheckDiskSystem(void);

/*
 * The boot files of the migration copy, as zero-filled records of
 * UPDT_SYSTEM_PATCH_FILE_SIZE bytes in szBuf (cbBuf bytes), their count in
 * *pnFiles. 0, or -1 when an argument is missing or the buffer is too small.
 */
int UPDTSystemPatchFileGet(char *szBuf, int cbBuf, int *pnFiles);

VLIBC_END_DECLS

#endif
