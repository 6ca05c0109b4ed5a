/*
 * Network settings: IPv4 address texts, interface configuration files,
 * DHCP server instance files and the DNS server list.
 *
 * Interface files "/etc/sysconfig/network-scripts/ifcfg-<device>" are
 * key-value files of "%s=%s\n" lines. DHCP server instance files are
 * "/etc/dhcpd/dhcpd-<interface>-<tag>.info" and ".conf". The DNS servers set
 * by hand go through "/etc/resolv.conf.static" into "/etc/resolv.conf",
 * which is replaced under the host lock and restored when that fails.
 */
#ifndef VEXASETTINGS_NET_H
#define VEXASETTINGS_NET_H

#include <vlibc/list.h>
#include <vexasettings/export.h>

/* Error code: an address text that is not acceptable. */
#define ERR_BAD_IP_ADDRESS 0x1000
/* Error code: copying the chosen resolver file over "/etc/resolv.conf" failed. */
#define ERR_FILE_COPY      0x3B00
/* Error code: setting the permissions of "/etc/resolv.conf" failed (the
 * system's code for this case shares its value with ERR_EXEC). */
#define ERR_FILE_CHMOD     0x2A00

#define SZF_IFCFG_FORMAT        "/etc/sysconfig/network-scripts/ifcfg-%s"
#define SZD_DHCPD               "/etc/dhcpd"
#define SZF_DHCPD_PREFIX        "/etc/dhcpd/dhcpd"
#define SZF_RESOLV_CONF         "/etc/resolv.conf"
#define SZF_RESOLV_CONF_STATIC  "/etc/resolv.conf.static"
#define SZF_RESOLV_CONF_UPDATE  "/etc/resolv.conf.update"
#define SZF_RESOLV_CONF_PPPOE   "/etc/ppp/resolv.conf.pppoe"
#define SZF_RESOLV_CONF_DHCPC   "/etc/dhcpc/resolv.conf"

/* Kinds of VEXA_NET_BRIDGE. */
#define VEXA_NET_KIND_INTERFACE    1  /* plain interface */
#define VEXA_NET_KIND_BRIDGE       2  /* bridge */
#define VEXA_NET_KIND_LOCAL_BRIDGE 3  /* local bridge */
#define VEXA_NET_KIND_MEMBER       4  /* member interface of a bridge */

typedef struct _tag_VEXA_NET_BRIDGE {
  int kind;           /* VEXA_NET_KIND_... */
  char device[16];    /* interface whose file is written */
  char partner[16];   /* primary member (bridges) or owning bridge (member) */
} VEXA_NET_BRIDGE;

typedef struct _tag_VEXA_NET_IPCONF {
  int isStatic;       /* nonzero: fixed address; 0: address by DHCP */
  int onBoot;         /* nonzero: start the interface at boot */
  char ipAddr[20];    /* fixed address */
  char netmask[20];   /* fixed netmask */
} VEXA_NET_IPCONF;

typedef struct _tag_VEXA_DHCP_SERVER {
  int leaseTime;            /* lease time in seconds */
  char rangeStart[20];      /* first address handed out */
  char rangeEnd[20];        /* last address handed out */
  char interface[16];       /* interface the server listens on */
  char domainSearch[4096];  /* domain search list; empty: none */
  char dns1[20];            /* DNS server announced */
  char dns2[20];            /* second DNS server; may be empty */
  char netmask[20];         /* netmask announced with the range */
  char router[20];          /* default gateway announced */
  char tag[20];             /* name of the server instance */
} VEXA_DHCP_SERVER;

VEXASETTINGS_BEGIN_DECLS

/*
 * Splits a dotted address text into parts[0..3] (each part in automatic
 * number base: decimal, "0x" hexadecimal, leading "0" octal). Returns the
 * number of parts read: 4 for a well-formed dotted quad, 3 for a text ending
 * right after its third dot; a malformed text records ERR_BAD_IP_ADDRESS
 * and returns the count so far.
 */
VEXASETTINGS_API int VEXANetSepIP(const char *szIP, int parts[4]);

/* 1 for a usable IPv4 host address (first part 1-223 but not 127), else 0. */
VEXASETTINGS_API int VEXANetIsIPAddr(const char *szIP);

/*
 * 1 for a valid netmask (contiguous, not 0.0.0.0), which is then rewritten
 * in place as "%d.%d.%d.%d"; else 0. The buffer holds at least the text.
 */
VEXASETTINGS_API int VEXANetIsIPMask(char *szMask);

/* Number of one bits of the contiguous mask parts[0..3]; 0 when invalid. */
VEXASETTINGS_API int VEXANetCalMask(const int parts[4]);

/* 2 (IPv4), 10 (IPv6) or 0. */
VEXASETTINGS_API int VEXANetAddrFamily(const char *szIP);

/*
 * Writes the interface file of pBridge->device: kind, bridge partner and,
 * with pIpConf, the boot flag and static or DHCP addressing. An existing file
 * is first copied to "<file>.saved". Returns 0 or -1.
 */
VEXASETTINGS_API int VEXANetSetBridgeConfig(const VEXA_NET_IPCONF *pIpConf,
                                            const VEXA_NET_BRIDGE *pBridge);

/*
 * Writes the ".info" file of the DHCP server instance (enable="yes"/"no")
 * and, when enabling, its ".conf" file. Returns 1 written, 0 failure.
 */
VEXASETTINGS_API int VEXANetSetDhcpServerConfigFiles(const VEXA_DHCP_SERVER *pServer,
                                                     int blEnable);

/* Sets one DNS server (IPv4 or IPv6 address text). Returns 0 or -1. */
VEXASETTINGS_API int VEXANetDnsSet(const char *szDns);

/* Sets the DNS servers of the list, in order, and the mode "static". 0 or -1. */
VEXASETTINGS_API int VEXANetDnsListSet(const VLIBSZLIST *pList);

/* Sets "dns_mode" ("static" or "auto") and applies it. Returns 0 or -1. */
VEXASETTINGS_API int VEXANetDnsModeSet(const char *szMode);

/* Brings "/etc/resolv.conf" in line with the DNS mode. Returns 0 or -1. */
VEXASETTINGS_API int VEXANetDnsUpdate(void);

VEXASETTINGS_END_DECLS

#endif
