/*
 * Version records of the installed system and of an update, and the rules
 * that decide whether the update may be applied.
 *
 * Result codes are those of updater/result.h. The extra message of the
 * message file is written by the system-partition check, the package check
 * and the version-age rule only.
 */
#ifndef UPDATER_VERSION_H
#define UPDATER_VERSION_H

#include <stdint.h>

#include <vlibc/export.h>

#define UPDT_UNIQUE_SIZE 33
#define UPDT_TMP_ROOT "/tmpRoot"

typedef struct {
  char unique[UPDT_UNIQUE_SIZE];  /* model identifier, at most 32 characters */
  int32_t majorVersion;
  int32_t minorVersion;
  int32_t buildPhase;
  int32_t buildNumber;            /* 0 is invalid */
  int32_t version;                /* major * 100 + minor % 100 */
  int64_t extractSize;            /* KB, update only */
  int64_t packageExtractSize;     /* KB, update only */
  int64_t indexdbExtractSize;     /* KB, update only */
} UPDT_VERSION;

VLIBC_BEGIN_DECLS

/* Reads the installed system below szRoot ("/" or "/tmpRoot"). 0, or -1 with
 * *pResult set to 6 or 8; -1 without a code for a missing argument. */
int UPDTReadSystemVersion(const char *szRoot, UPDT_VERSION *pVersion, int *pResult);

/* Reads "VERSION" of the update directory szDir. 0, or -1 with *pResult set
 * to 7 or 9; -1 without a code for a missing argument. */
int UPDTReadPatchVersion(const char *szDir, UPDT_VERSION *pVersion, int *pResult);

/* Applies the major-version, version-age and build rules. 0 when the update
 * may be applied (logged to the update log), or -1 with *pResult set to 10,
 * 13 or 20. The age rule applies only when blNetworkInstall is 0. */
int UPDTCheckUpgradable(const UPDT_VERSION *pOrg, const UPDT_VERSION *pNew, int blNetworkInstall,
                        int blEqualBuildAllowed, int *pResult);

/* Stage A: every check of the update in gszUpdateDir against this appliance.
 * Fills *pNew with the update's record. Returns the result code, 0 when all
 * checks pass. */
int UPDTAnalyze(int blNetworkInstall, UPDT_VERSION *pNew);

/* 1 when the system partition can take an archive of cKBExtract KB, else 0. */
int UPDTCheckSystemPartitionSize(int64_t cKBExtract);

/* 1 when a system partition of cSectors sectors may be grown (one of the two
 * known sizes, and the third partition starts far enough behind), else 0. */
int UPDTIsSystemPartitionResizable(int64_t cSectors);

/* Size in 512-byte sectors of partition `number` of szDisk ("/dev/hda" or
 * "hda") as the partition-table tool reports it, with its start sector and
 * type id; -1 when it cannot be told. */
int64_t RCPartitionConfigs(int number, const char *szDisk, uint64_t *pStart, int *pType);

/* 1 when an internal data volume has room for packages of cKBPackage KB
 * (or no internal volume is mounted), else 0 with the extra message set. */
int CheckPackageSize(int64_t cKBPackage);

/* Mounts szDev at szMountPoint unless it already is. 0, else the failing
 * command's exit status. */
int UPDTMountRootPartition(const char *szDev, const char *szMountPoint);

/* Forcibly unmounts szMountPoint; the command's exit status. */
int UPDTUmountRootPartition(const char *szMountPoint);

/* The system device: "/dev/md0" on RAID models, else "/dev/sda1". */
const char *UPDTSystemDevicePath(void);

VLIBC_END_DECLS

#endif
