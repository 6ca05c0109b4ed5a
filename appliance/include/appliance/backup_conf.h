/*
 * Backup-configuration library (stand-in): look-up of one backup task.
 *
 * S3 network-backup tasks are kept in VEXA_NETBKPS3_TASKS, one task a line:
 *   name TAB status TAB bucket TAB time-of-last-run LF
 * The first line whose name equals the task name wins. The status is the
 * result of the last run (0 success, 4 cancelled, anything else an error).
 */
#ifndef APPLIANCE_BACKUP_CONF_H
#define APPLIANCE_BACKUP_CONF_H

#include <vlibc/export.h>

#define VEXA_NETBKPS3_TASKS "/usr/vexa/etc/backup/netbkps3_tasks"

/* Backup types. */
#define BACKUP_TYPE_NETBKPS3 2

typedef struct _tag_VEXA_NETBKPS3_CONF {
  char *szTaskName;
  char *szBucket;
  char *szLastRunTime; /* formatted by the backup service */
  int status;          /* result of the last run */
} VEXA_NETBKPS3_CONF, *PVEXA_NETBKPS3_CONF;

VLIBC_BEGIN_DECLS

/*
 * Looks up task szTask of backup type `type` and sets *ppConf to a new record
 * (for BACKUP_TYPE_NETBKPS3 a PVEXA_NETBKPS3_CONF, released with
 * VEXANetBkpS3ConfFree). Returns 0, or -1 with ERR_BAD_PARAMETER (an argument
 * missing, another type), ERR_FILE_OPEN (no task store), ERR_NOT_FOUND (no
 * such task) or ERR_OUT_OF_MEMORY recorded; *ppConf is then untouched.
 */
int VEXABackupConfGetOne(const char *szTask, int type, void **ppConf);

/* Releases a record of VEXABackupConfGetOne; NULL is allowed. */
void VEXANetBkpS3ConfFree(PVEXA_NETBKPS3_CONF pConf);

VLIBC_END_DECLS

#endif
