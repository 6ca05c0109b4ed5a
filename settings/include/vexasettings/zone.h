/*
 * Time zone and time-daemon files.
 *
 * The zone name is "timezone" of "/etc/vexainfo.conf"; setting it copies
 * "/usr/share/zoneinfo/Timezone/<zone>" to "/etc/localtime", writes the
 * short POSIX form from ".../Timezone/tzlist" to "/etc/TZ", replaces
 * "/etc/sysconfig/clock" and sets the kernel's time-zone offset.
 */
#ifndef VEXASETTINGS_ZONE_H
#define VEXASETTINGS_ZONE_H

#include <vexasettings/export.h>

#define SZD_ZONEINFO_TIMEZONE "/usr/share/zoneinfo/Timezone/"
#define SZF_ZONEINFO_TZLIST   "/usr/share/zoneinfo/Timezone/tzlist"
#define SZF_LOCALTIME         "/etc/localtime"
#define SZF_TZ                "/etc/TZ"
#define SZF_CLOCK             "/etc/sysconfig/clock"
#define SZF_CLOCK_TMP         "/etc/sysconfig/clock.tmp"
#define SZF_NTP_CONF          "/etc/ntp.conf"

VEXASETTINGS_BEGIN_DECLS

/*
 * Copies the configured zone name into szBuf and its length into *pLen.
 * Returns 0, or -1 with ERR_LOCK_FAILED, ERR_BAD_PARAMETER, ERR_NOT_FOUND,
 * ERR_BUFFER_TOO_SMALL or ERR_UNLOCK_FAILED recorded.
 */
VEXASETTINGS_API int VEXAZoneGet(char *szBuf, int cbBuf, int *pLen);

/* Applies the zone szZone. Returns 1 applied, -1 on failure. */
VEXASETTINGS_API int VEXAZoneSet(const char *szZone);

/*
 * *pFlag = 1 when "UTC" of "/etc/sysconfig/clock" is "true" (any letter
 * case), else 0. Returns 0, or -1 when the value cannot be read.
 */
VEXASETTINGS_API int VEXAZoneIsDayLightSaving(int *pFlag);

/*
 * Edits "/etc/ntp.conf" by keyword: with szLine, the first line containing
 * szKeyword is replaced by szLine (appended when there is none); without,
 * that line is removed (none is success). Returns 0 or -1.
 */
VEXASETTINGS_API int VEXATimeUpdateConf(const char *szKeyword, const char *szLine);

VEXASETTINGS_END_DECLS

#endif
