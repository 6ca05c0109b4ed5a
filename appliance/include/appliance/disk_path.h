/*
 * Disk-path parser (stand-in): what kind of disk a device path names.
 *
 * Stand-in naming: "/dev/sd" and one letter a to l is an internal disk
 * (disk 1 to 12); one letter q to t is an eSATA disk; two letters are disk
 * <second letter> of expansion unit <first letter> ("/dev/sdcb" is disk 2 of
 * the unit named "VX513-3", units a to p). Anything else (also a list of
 * several disks) is not a disk path.
 */
#ifndef APPLIANCE_DISK_PATH_H
#define APPLIANCE_DISK_PATH_H

#include <vlibc/export.h>

#define VEXA_DISK_KIND_INTERNAL  1
#define VEXA_DISK_KIND_EXPANSION 2
#define VEXA_DISK_KIND_ESATA     8

#define VEXA_DISK_UNIT_NAME_SIZE 32

typedef struct _tag_VEXA_DISK_PATH {
  int kind;                                /* VEXA_DISK_KIND_*, 0 unknown */
  int disk;                                /* disk number, 1 and up */
  char szUnit[VEXA_DISK_UNIT_NAME_SIZE];   /* expansion unit name, else empty */
} VEXA_DISK_PATH;

VLIBC_BEGIN_DECLS

/*
 * Parses szPath into *pDisk (cleared first). Returns 0 for a disk path, -1
 * otherwise (ERR_BAD_PARAMETER for NULL arguments, ERR_BAD_FORMAT for a text
 * that names no disk; the kind is then 0).
 */
int VEXADiskPathParse(const char *szPath, VEXA_DISK_PATH *pDisk);

VLIBC_END_DECLS

#endif
