/*
 * DDNS configuration store.
 *
 * Each configured provider is one section of the sectioned file
 * "/etc/ddns.conf", named by the provider, written with "\t%s=%s\n" lines.
 * The section "Temp.Provider" (a provider being tried out) lives alone in
 * "/tmp/ddns.tmp". The DDNS client keeps the live addresses in
 * "/tmp/ddns.info" ("IP_LAN", "IP_PPPOE") and the last status and update
 * time of each provider in "/tmp/ddns.status" and "/tmp/ddns.lastupdated".
 *
 * Every text field holds its terminator; a longer value is cut to the field.
 * The account name and password are secrets: they are never logged.
 */
#ifndef VEXASETTINGS_DDNS_H
#define VEXASETTINGS_DDNS_H

#include <vexasettings/export.h>

#define SZF_DDNS_CONF        "/etc/ddns.conf"
#define SZF_DDNS_TMP         "/tmp/ddns.tmp"
#define SZF_DDNS_INFO        "/tmp/ddns.info"
#define SZF_DDNS_STATUS      "/tmp/ddns.status"
#define SZF_DDNS_LASTUPDATED "/tmp/ddns.lastupdated"
#define SZ_DDNS_TEMP_PROVIDER "Temp.Provider"
#define SZK_DDNS_IP_LAN      "IP_LAN"
#define SZK_DDNS_IP_PPPOE    "IP_PPPOE"

typedef struct _tag_VEXA_DDNS_CONFIG {
  char service[8];           /* "true" / "false"; empty: writing deletes the provider */
  char provider[16];         /* provider name as stored, or the section name */
  char hostname[128];        /* host name registered with the provider */
  char username[257];        /* account name (secret) */
  char passwd[129];          /* account password (secret) */
  char net[16];              /* "LAN", "PPPOE", or "MANUAL" as read back */
  char ip[16];               /* the address that goes with net */
  char enable_heartbeat[8];  /* heartbeat setting as stored ("yes") */
  char status[64];           /* last result of the DDNS client, or "-" */
  char lastupdated[20];      /* time of the last update, or "-" */
} VEXA_DDNS_CONFIG;

VEXASETTINGS_BEGIN_DECLS

/*
 * Reads provider szName into *pConfig. Returns 1 filled; 0 when the
 * provider has no section or an empty one (the record is left as it was);
 * -1 on failure. A section without host name, account name, password or
 * heartbeat setting removes the provider (VEXADDNSConfigDel) and gives -1.
 */
VEXASETTINGS_API int VEXADDNSConfigGet(const char *szName, VEXA_DDNS_CONFIG *pConfig);

/*
 * Saves *pConfig as provider szName; an empty service deletes the section.
 * A net other than "LAN" and "PPPOE" is taken as a manual address: it is
 * stored as "ip" and the record's net becomes "MANUAL". Returns 0 or -1.
 */
VEXASETTINGS_API int VEXADDNSConfigSet(const char *szName, VEXA_DDNS_CONFIG *pConfig);

/*
 * Removes the provider's keys from "/tmp/ddns.status" and
 * "/tmp/ddns.lastupdated" (when those files exist) and its section from
 * "/etc/ddns.conf". Returns the result of removing the section, or -1.
 */
VEXASETTINGS_API int VEXADDNSConfigDel(const char *szName);

/*
 * Reads the live address szKey ("IP_LAN" or "IP_PPPOE") of "/tmp/ddns.info"
 * into szBuf. Returns 1 found; 0 not found, szBuf then holds "0.0.0.0"
 * (cut to cbBuf); -1 for bad arguments.
 */
VEXASETTINGS_API int VEXADDNSIpGet(const char *szKey, char *szBuf, int cbBuf);

VEXASETTINGS_END_DECLS

#endif
