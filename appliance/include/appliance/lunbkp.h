/*
 * LUN backup task reader of the appliance's iSCSI LUN backup.
 */
#ifndef APPLIANCE_LUNBKP_H
#define APPLIANCE_LUNBKP_H

#include <stdint.h>

#include <vlibc/export.h>

#define VEXA_LUNBKP_TASK_CONF "/usr/vexa/etc/lunbkp/lunbkptask.conf"

/* One LUN backup task (section of VEXA_LUNBKP_TASK_CONF named after it). */
typedef struct _tag_VEXA_LUNBKP_TASK {
  char lunname[256];
  char full_path[4095];
  char backup_user[1024];
  char last_bkp_time[24];
  char bkp_server[256];
  char bkp_ip[20];
  char server_passwd[1024];
  int last_bkp_result;
  int stage;
  int dest_type;      /* 0 local, 1 network */
  long schedule_id;
  int64_t lunsize;
} VEXA_LUNBKP_TASK;

VLIBC_BEGIN_DECLS

/*
 * Reads task szTask into *pTask under /tmp/lock/lock_lunbkptask (exclusive,
 * up to 300 seconds). Keys present in the section overwrite their fields;
 * absent keys leave the caller's values. Returns a positive count when the
 * task was read, 0 when the file or the task does not exist, -1 after
 * logging (bad parameter, out of memory, lock or read failure).
 */
int VEXAIscsiLunBkpTaskConfigGet(const char *szTask, VEXA_LUNBKP_TASK *pTask);

VLIBC_END_DECLS

#endif
