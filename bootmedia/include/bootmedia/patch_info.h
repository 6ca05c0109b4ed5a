/*
 * The boot-media plan of an update run: one row per partition (flash) or
 * image (boot partition) of the appliance model, saying where the partition
 * lies, how large it is, how many bytes its new image has and whether it is
 * rewritten. There is exactly one plan per process.
 */
#ifndef BOOTMEDIA_PATCH_INFO_H
#define BOOTMEDIA_PATCH_INFO_H

#include <stdint.h>

#include <platform/mtd_abi.h>
#include <vlibc/export.h>

#define UPDT_PATCH_INFO_MAX 16
#define UPDT_PART_DEVICES_MAX 9
#define UPDT_FIS_DEVICE_SIZE 10  /* flash directory device: at most 9 characters */

/* Image file of the boot loader; its row is compared with flash before it is rewritten. */
#define UPDT_BOOTLOADER_FILE "RedBoot.msys"

typedef struct {
  const char *part;  /* partition name as in the FIS directory (case-insensitive); NULL ends the plan */
  const char *file;  /* image file in the update directory (and under the boot mount point) */
  uint32_t start;    /* flash address (FIS flash_base); moved by the resize pass */
  uint32_t datalen;  /* bytes of image data */
  uint32_t size;     /* partition size in bytes; changed by the resize pass */
  int32_t balance;   /* spare erase blocks; negative when the new image does not fit */
  int32_t nadjust;   /* erase blocks gained (+) or given away (-) by the resize pass */
  int fneedupdate;   /* the partition (image) is rewritten */
  int frequired;     /* the image must be present (boot partition only) */
} UPDT_PATCH_INFO;

typedef struct {
  const char *name;  /* partition name; NULL ends the list */
  const char *dev;   /* MTD device path */
} UPDT_PART_DEVICE;

VLIBC_BEGIN_DECLS

/* The selected plan; the row after the last used one has no part. */
extern UPDT_PATCH_INFO gPatchInfo[UPDT_PATCH_INFO_MAX];
extern int gPatchInfoCount;
/* Partition devices of the flash plans; ends with a row without name. */
extern UPDT_PART_DEVICE gPartDevices[UPDT_PART_DEVICES_MAX];
/* Erase block size of the flash, from the FIS directory device. */
extern uint32_t gEraseBlockSize;

/*
 * Plan selection of the update driver: the boot-partition table when
 * blUsbBoot, else the junior table (FIS directory on /dev/mtd5) when
 * blJunior, else the standard table (/dev/mtd7). Sets gPatchInfo,
 * gPatchInfoCount, gPartDevices and the flash directory device and logs the
 * choice.
 */
void UPDTSelectPatchInfo(int blUsbBoot, int blJunior);

/* The flash directory device of the selected plan ("/dev/mtd5" or
 * "/dev/mtd7"); "" for the boot-partition plan and before a selection. The
 * driver takes it into gszDevMtdPartition; programming and rollback of the
 * boot media write the directory through it. */
const char *UPDTFlashDirectoryDevice(void);

/* True (1) for a junior model. */
int VEXAIsJunior(void);

/*
 * Fills the flash plan from the FIS entries read by VEXAMTDGetPartitionInfo
 * and the images of the context's update directory. 0, or -1 after a log line (the plan must
 * then not be executed).
 */
int UPDTInitPatchInfo(const VEXA_FIS_DESC *pEntries, int count);

/* Checks the FIS directory before a plan is made from it: every entry inside
 * the flash span (boot loader to the end of the directory), in flash order,
 * not overlapping the one before, its size whole erase blocks. 0, or -1
 * after a log line naming the entry (a torn directory: nothing may be
 * written from it). */
int UPDTCheckFisDirectory(const VEXA_FIS_DESC *pEntries, int count);

/* 1 when one of the first count rows has a negative balance, else 0. */
int UPDTHasNegativeBalance(const UPDT_PATCH_INFO *pRows, int count);

/* Resize pass: lends erase blocks to rows with a negative balance and shifts
 * the movable partitions after them. 0, or -1 ("negative balance"). */
int ErrUPDTAdjustPartitionSize(UPDT_PATCH_INFO *pRows, int count);

/* Fills the row so that the partition keeps its FIS entry's place and data. Always 0. */
int UPDTKeepPartition(UPDT_PATCH_INFO *pRow, const VEXA_FIS_DESC *pEntry);

/* Index of the entry named szName (case-insensitive), or -1. */
int GetIdxByName(const char *szName, const VEXA_FIS_DESC *pEntries, int count);

/* Device of the partition named szName from gPartDevices, or NULL. */
const char *SzUPDTGetDeviceByName(const char *szName);

/* 1 for "vexacfg", "vendor", "RedBoot Config" and "FIS Directory" (any case), else 0. */
int UPDTIsFixedPartition(const char *szName);

/*
 * Runs "/usr/bin/cksum <path>" and stores the first two words of its output
 * (CRC and byte count, each cut to cbOut - 1 characters) in szSum and szBytes.
 * 0, or -1 when the tool could not be started.
 */
int UPDTGetChecksum(const char *szPath, char *szSum, int cbSum, char *szBytes, int cbBytes);

VLIBC_END_DECLS

#endif
