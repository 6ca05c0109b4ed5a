/*
 * Migrations of system and network settings: time-synchronisation switches
 * and the time daemon's configuration, network ports, wireless files,
 * Windows-domain membership on models without it, the "configured" flag,
 * the file-sharing protocol limit, the disk deep-sleep keys, the DNS server,
 * the preload list and the shell profiles.
 *
 * Each returns 0 on success and -1 on failure (see each); a failed step is
 * logged and the remaining steps still run unless said otherwise.
 */
#ifndef CONFUPGRADE_SYSTEM_SETTINGS_H
#define CONFUPGRADE_SYSTEM_SETTINGS_H

#include <vlibc/export.h>

#define UPDT_INFO_DEFAULTS "/etc.defaults/vexainfo.conf"
#define UPDT_NTP_CONF "/etc/ntp.conf"
#define UPDT_NTP_POOL "/etc/ntp.conf.pool"
#define UPDT_SMB_CONF "/usr/vexa/etc/smb.conf"
#define UPDT_SMB_CONF_DEFAULT "/usr/vexa/etc.defaults/smb.conf"

VLIBC_BEGIN_DECLS

/* "run_ntpdate" becomes "run_ntpd". -1 when writing or removing failed. */
int UpdateNtpToNtpd(void);
/* "run_ntpd" becomes "run_ntp_client"; "run_ntp_server" is set to "no". */
int UpdateNtpdToNtpClient(void);
/*
 * Removes the ntpdate crontab line; in /etc/ntp.conf drops "logfile",
 * "fudge", "driftfile" and every server line but the preferred one, which
 * ends the file, and the pool include (deleting /etc/ntp.conf.pool). When the
 * preferred server line cannot be read, the server lines are kept. Always 0.
 */
int UpdateNtpConf(void);
/* Writes the three access restrictions of /etc/ntp.conf. Always 0. */
int UpdateNtpRestrict(void);
/* "domain_dns" becomes the system's DNS server and is removed. */
int UpdateDomainDns(void);
/* Drops "max protocol" from [global] of both smb.conf files. */
int MigrateRemoveSmbMaxProtocol(void);
/* Deletes /etc/ld.so.preload and resets the shell profiles. Always 0. */
int UpdateRemovePreloadAndProfile(void);
/* "configured" = "no" unless /.WEBINST_OK or /.GRINST_OK exists. */
int MigrateSetConfigureToNo(void);
/* Copies "maxlanport" from the defaults. */
int MigrateCheckInfoMaxLanPort(void);
/* Leaves the Windows domain on a model without domain support. */
int MigrateCheckDomainConf(void);
/* Deletes wireless and bridge files without a PCI wireless card. Always 0. */
int MigrateRemovePciWifiConf(void);
/* Drops the deep-sleep keys when the defaults lack them. Always 0. */
int MigrateSataDeepSleep(void);

/*
 * Replaces the first line of szFile containing szOld by szNew, or appends
 * szNew when none does (a missing file is created). 0, or -1 after logging.
 */
int ReplaceOrAddLine(const char *szFile, const char *szOld, const char *szNew);
/* 1 when the model supports Windows domains ("supportdomain" of the defaults). */
int IsDomainSupported(void);
/* 1 when the appliance is a member of a Windows domain. */
int IsDomainEnabled(void);

VLIBC_END_DECLS

#endif
