/*
 * Migrations of service files and the crontab: obsolete configuration files,
 * old crontab lines, the time zone, the web server's certificate and
 * alternate-port sites, package start scripts, the SNMP agent's community
 * line, the recycle-bin setting, the old mail-server files and the maker's
 * dynamic-DNS entry.
 *
 * Each returns 0 on success and -1 on failure (see each), after logging.
 */
#ifndef CONFUPGRADE_SERVICE_FILES_H
#define CONFUPGRADE_SERVICE_FILES_H

#include <vlibc/export.h>

#define UPDT_CRONTAB "/etc/crontab"
#define UPDT_SNMPD_CONF "/usr/vexa/etc/snmpd.conf"
/* Community of the agent's local read-only line: setting and its default. */
#define UPDT_SNMP_COMMUNITY_KEY "snmp_local_community"
#define UPDT_SNMP_COMMUNITY_DEFAULT "kelp"

VLIBC_BEGIN_DECLS

/* Deletes /usr/vexa/etc/manutil.conf; a missing file is success. */
int UpdateUnlinkManUtil(void);
/* Deletes /usr/vexa/etc/php.ini; a missing file is success. */
int UpdateUnlinkOldPHPConf(void);
/*
 * Drops the database-vacuum and HTML-log-cleanup lines from /etc/crontab.
 * The crontab is replaced only when the filter read it whole. Always 0.
 */
int UpdateCrondConf(void);
/* Applies the configured time zone again. */
int UpdateZoneInfo(void);
/* Moves the web server's intermediate certificate into its folder. */
int UpdateSSLInterCert(void);
/* Adds "RewriteOptions Inherit" after "RewriteEngine on" in alternate-port sites. Always 0. */
int UpdateApacheAltPortConf(void);
/* Deletes start scripts of packages that now live in /var/packages. */
int UpdateRemovePkgRcScripts(void);
/* Writes the SNMP agent's local read-only community line. */
int UpdateSnmpdConf(void);
/* Turns the recycle-bin switch of the settings into the shares' own setting. */
int UpdateRecycleBinConf(void);
/* Keeps copies of the old mail-server files for the mail package. Always 0. */
int UpdateBackupPostkioskConf(void);
/*
 * Turns on the heartbeat of the DDNS entry of provider "Vexalith"; an entry
 * written before the heartbeat existed gets the field first. Always 0.
 */
int UpdateDDNSConf(void);

VLIBC_END_DECLS

#endif
