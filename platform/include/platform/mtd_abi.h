/*
 * Records of the appliance kernel's MTD interface and of the boot loader's
 * flash image system (FIS) directory. Besides the Linux MTD user interface
 * (<mtd/mtd-user.h>: MEMGETINFO, MEMERASE, MEMLOCK, MEMUNLOCK), the
 * appliance kernel adds two requests and one system call.
 */
#ifndef PLATFORM_MTD_ABI_H
#define PLATFORM_MTD_ABI_H

#include <stdint.h>

#include <sys/ioctl.h>
#include <mtd/mtd-user.h>

/* Moves or resizes the partition of the device it is sent to. */
#define VEXA_MTD_REQ_PART_SIZE 0x40084D16u /* _IOW('M', 22, VEXA_MTD_PART_SIZE) */
/* Rewrites, in the FIS directory of the device it is sent to, the entry of that name. */
#define VEXA_MTD_REQ_FIS_ENTRY 0x401C4D17u /* _IOW('M', 23, VEXA_MTD_FIS_ENTRY) */

/* System call that reserves (argument 1) or frees (0) the MTD driver's buffer. */
#define VEXA_SYS_MTD_BUFFER 405

/* Erase block of the appliance's NOR flash. */
#define VEXA_FLASH_ERASE_BLOCK 0x10000u

/* Argument of VEXA_MTD_REQ_PART_SIZE: flash address and size in bytes. */
typedef struct {
  uint32_t start;
  uint32_t size;
} __attribute__((packed)) VEXA_MTD_PART_SIZE;

/* Argument of VEXA_MTD_REQ_FIS_ENTRY: the entry named `name` (zero-filled,
 * at most 15 characters) gets flash_base = start, size, data_length = datalen. */
typedef struct {
  char name[16];
  uint32_t start;
  uint32_t size;
  uint32_t datalen;
} __attribute__((packed)) VEXA_MTD_FIS_ENTRY;

/* Size of one FIS directory entry. */
#define VEXA_FIS_ENTRY_SIZE 256
/* Bytes of the name field; a name that fills it has no terminating zero. */
#define VEXA_FIS_NAME_SIZE 16

/* One FIS directory entry as stored in flash (little-endian, as the
 * appliance). The directory ends at the first entry whose first byte is
 * 0xFF. Only name, flash_base, size and data_length are interpreted. */
typedef struct {
  char name[VEXA_FIS_NAME_SIZE]; /* 0 */
  uint32_t flash_base;           /* 16 */
  uint32_t mem_base;             /* 20 */
  uint32_t size;                 /* 24 */
  uint32_t entry_point;          /* 28 */
  uint32_t data_length;          /* 32 */
  unsigned char rest[VEXA_FIS_ENTRY_SIZE - 36];
} VEXA_FIS_DESC;

#ifdef __cplusplus
static_assert(sizeof(VEXA_MTD_PART_SIZE) == 8, "kernel record");
static_assert(sizeof(VEXA_MTD_FIS_ENTRY) == 28, "kernel record");
static_assert(sizeof(VEXA_FIS_DESC) == VEXA_FIS_ENTRY_SIZE, "flash layout");
static_assert(sizeof(struct mtd_info_user) == 32, "kernel record");
#endif

#endif
