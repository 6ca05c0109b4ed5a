/*
 * Result codes of an update run and the message key of each code.
 *
 * A run ends with one result code: the process exit status and, negated,
 * the last value of the progress file. The user interface shows the message
 * stored under gszUpdateResultKeys[code].
 */
#ifndef UPDATER_RESULT_H
#define UPDATER_RESULT_H

#include <vlibc/export.h>

enum {
  UPDT_OK = 0,
  UPDT_ERR_OPEN_CWD = 1,          /* starting working directory cannot be opened */
  UPDT_ERR_RETURN_CWD = 2,        /* starting working directory cannot be entered again */
  UPDT_ERR_CHDIR = 3,             /* update directory cannot be entered */
  UPDT_ERR_MOUNT_ROOT = 5,        /* system partition cannot be mounted at /tmpRoot */
  UPDT_ERR_READ_VER = 6,          /* installed VERSION unreadable or invalid */
  UPDT_ERR_READ_PATCH_VER = 7,    /* update's VERSION unreadable or invalid */
  UPDT_ERR_READ_MOD = 8,          /* installed "unique" unreadable */
  UPDT_ERR_READ_PATCH_MOD = 9,    /* update's "unique" unreadable */
  UPDT_ERR_VERSION = 10,          /* update's build is not newer */
  UPDT_ERR_COMPANY = 12,          /* model identifiers differ */
  UPDT_ERR_PATCH = 13,            /* a major version below 2 */
  UPDT_ERR_BKP_BOOTMEDIA = 15,    /* backing up boot images or flash failed */
  UPDT_ERR_BOOTMEDIA_SPACE = 16,  /* no room (system partition, volume, images) */
  UPDT_ERR_GET_PARTITION = 18,    /* flash partition directory unreadable */
  UPDT_ERR_BOOTMEDIA_OP = 19,     /* hook or patch information failed */
  UPDT_ERR_UPDATE = 20,           /* flash write failed, or installed system too old */
  UPDT_ERR_BOOT_VERIFY = 21,      /* boot partition lock/unlock or verification failed */
  UPDT_ERR_MEMORY = 23,           /* MTD driver buffer failure */
  UPDT_ERR_STAGE = 26,            /* staging the system archive failed */
  UPDT_ERR_SIGNATURE = 27,        /* manifest or signature of the update refused (signature.h) */
  UPDT_ERR_RUNNING = 41,          /* another updater is running; nothing was touched */
  UPDT_RESULT_KEY_COUNT = 51
};

VLIBC_BEGIN_DECLS

/* Message key of each result code 0 to 50. */
extern const char *const gszUpdateResultKeys[UPDT_RESULT_KEY_COUNT];

VLIBC_END_DECLS

#endif
