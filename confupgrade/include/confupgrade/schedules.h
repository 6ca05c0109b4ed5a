/*
 * Migrations of schedules and services: backup, power-off and disk
 * self-test schedules move from the crontab into scheduler tasks, backup
 * sources from share lists to folder lists; the TFTP service is registered
 * with the firewall, the name-service switch of a directory or domain member
 * re-applied, and the guest network of models with a wireless card created.
 *
 * Each returns 0 on success and -1 on failure (see each), after logging.
 */
#ifndef CONFUPGRADE_SCHEDULES_H
#define CONFUPGRADE_SCHEDULES_H

#include <vlibc/export.h>

#define UPDT_LOCALBKP_CONF "/etc/vexalocalbkp.conf"
#define UPDT_NETBKP_CONF "/etc/vexanetbkp.conf"
#define UPDT_S3BKP_CONF "/etc/vexanetbkps3.conf"
#define UPDT_LUNBKP_CONF "/usr/vexa/etc/lunbkp/lunbkptask.conf"
#define UPDT_SMARTTASKS "/usr/vexa/etc/smarttasks.info"

/* Kinds of backup tasks (scheduler "app" and "action" follow from them). */
#define UPDT_BKP_LOCAL 0
#define UPDT_BKP_NET 1
#define UPDT_BKP_S3 2
#define UPDT_BKP_LUN_LOCAL 3
#define UPDT_BKP_LUN_NET 4

VLIBC_BEGIN_DECLS

/* Share lists of the backup tasks become folder lists. */
int UpdateBkpSharesToFolders(void);
/*
 * Disk self-test schedules of /usr/vexa/etc/smarttasks.info become scheduler
 * tasks and the smartctl crontab lines go. When a task cannot be saved, the
 * lines not yet converted stay in the file (the converted ones leave it), so
 * a later run neither loses nor repeats a schedule.
 */
int UpdateSmartTasksToScheduler(void);
/* Creates the guest-network bridge "gbr" and its DHCP server. Always 0. */
int UpdateGuestNetDhcp(void);
/* Re-applies the directory or domain name-service switch. */
int UpdateNsswitchConf(void);
/*
 * Power-off crontab lines run the feasibility check instead. The new line is
 * added before the old one is removed, so no schedule is lost on a failure.
 */
int UpdatePoweroffSchedule(void);
/* Registers the TFTP service (UDP port 69) in the service registry. */
int UpdateTftpServiceConf(void);
/* Backup crontab schedules become scheduler tasks. */
int UpdateBackupCrontabSched(void);
/* Re-saves the scheduler task of every backup task. Always 0. */
int UpdateAllBackupSchedSetting(void);

/*
 * Moves the crontab schedule of szCmd into a new scheduler task and links
 * section szSection of szFile to it ("schedule_id"). Without a crontab
 * schedule, a link already there (a positive "schedule_id") is kept and only
 * a section without one gets "-1". Kinds 3 and 4 also get "dest_type".
 */
int MoveBackupCrontabToTask(const char *szCmd, const char *szFile, const char *szSection, int kind);
/* Re-saves the scheduler tasks linked from the sections of szFile. */
int UpdateBackupSchedSetting(const char *szFile, const char *szProgram, const char *szCmdPattern);
/* Turns "bkp_shares" of every section of szFile into "bkp_folders". */
int ConvertBkpSharesToFolders(const char *szFile);

VLIBC_END_DECLS

#endif
