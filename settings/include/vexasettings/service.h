/*
 * Service registry files.
 *
 * Every network service the firewall and the router port forwarding must
 * know is a section of a sectioned file in "/usr/vexa/etc/services.d"
 * (system services) or "/usr/local/etc/services.d" (add-on packages).
 * A section carries "port_forward", "desc", "desc_key", "title",
 * "title_key", "dst.ports" and "src.ports", every value in double quotes;
 * a port text is "20,21:23/tcp,udp".
 */
#ifndef VEXASETTINGS_SERVICE_H
#define VEXASETTINGS_SERVICE_H

#include <vexasettings/export.h>

/* Error code: a text does not fit the caller's array. */
#define ERR_ARRAY_TOO_SMALL 0xBF00

#define SZD_SERVICES_SYSTEM  "/usr/vexa/etc/services.d"
#define SZD_SERVICES_PACKAGE "/usr/local/etc/services.d"
#define SZF_VEXAROUTERTOOL   "/usr/vexa/sbin/vexaroutertool"

/* Protocol bits of VEXA_SERVICE_CONF_PORT.protocols (table order). */
#define VEXA_SERVICE_PROTO_TCP 0x1
#define VEXA_SERVICE_PROTO_UDP 0x2

/* VEXA_SERVICE_CONF.serviceAction */
#define VEXA_SERVICE_ACTION_WRITE   1
#define VEXA_SERVICE_ACTION_RESTART 2
/* VEXA_SERVICE_CONF.routerFlags: bit 0 reloads the firewall rules on restart,
 * bit 1 is the router's yes/no and runs "vexaroutertool --hup" on restart. */
#define VEXA_SERVICE_ROUTER_FIREWALL 0x1
#define VEXA_SERVICE_ROUTER_FORWARD  0x2
/* VEXA_SERVICE_CONF.sectionMode */
#define VEXA_SERVICE_SECTION_WRITE 1
/* VEXA_SERVICE_CONF.steps */
#define VEXA_SERVICE_STEP_FIREWALL_CHECK 0x1
#define VEXA_SERVICE_STEP_ROUTER         0x2
#define VEXA_SERVICE_STEP_WRITE_FILE     0x4
/* VEXA_SERVICE_CONF.dirSet */
#define VEXA_SERVICE_DIR_SYSTEM  0x1
#define VEXA_SERVICE_DIR_PACKAGE 0x2

/* One port or port range; a singly linked list owned by its creator. */
typedef struct _tag_VEXA_SERVICE_CONF_PORT {
  int kind;        /* 0 or 1, set by the caller; not used when writing */
  int isRange;     /* 0 single port, 1 range */
  int protocols;   /* VEXA_SERVICE_PROTO_... bits, at least one */
  int portStart;   /* the port, or the first port of a range */
  int portEnd;     /* the last port of a range */
  struct _tag_VEXA_SERVICE_CONF_PORT *next;
} VEXA_SERVICE_CONF_PORT;

/* The description of one service, written as one section. */
typedef struct _tag_VEXA_SERVICE_CONF_SECTION {
  char name[256];           /* section name written */
  char titleSection[64];    /* string section of the title's translation key */
  char titleKey[128];       /* translation key of the title */
  char title[128];          /* title text */
  char descSection[64];     /* string section of the description's key */
  char descKey[128];        /* translation key of the description */
  char desc[128];           /* description text */
  int portForward;          /* 1: the router may forward the ports */
  VEXA_SERVICE_CONF_PORT *srcPorts;  /* source ports, or NULL */
  VEXA_SERVICE_CONF_PORT *dstPorts;  /* destination ports (required) */
  struct _tag_VEXA_SERVICE_CONF_SECTION *next;
} VEXA_SERVICE_CONF_SECTION;

/* A write request. */
typedef struct _tag_VEXA_SERVICE_CONF {
  int serviceAction;      /* 1 or 2 (2 also restarts the services) */
  int routerFlags;        /* 1 to 31 */
  int sectionMode;        /* 1 to 3 (1 writes the section) */
  int steps;              /* 1 to 31, VEXA_SERVICE_STEP_... bits */
  char fileName[256];     /* service file name without directory */
  char sectionName[256];  /* section read, checked and forwarded */
  int dirSet;             /* 1 to 3, VEXA_SERVICE_DIR_... bits */
} VEXA_SERVICE_CONF;

VEXASETTINGS_BEGIN_DECLS

/*
 * Puts a copy of *pTemplate in front of the list *ppHead. Returns 0, or -1
 * (ERR_BAD_PARAMETER for bad values, ERR_OUT_OF_MEMORY).
 */
VEXASETTINGS_API int VEXAServiceComposePortInfo(const VEXA_SERVICE_CONF_PORT *pTemplate,
                                                VEXA_SERVICE_CONF_PORT **ppHead);

/*
 * Puts a deep copy of *pTemplate (texts, flag, both port lists in order)
 * in front of the chain *ppSection. Returns 0 or -1.
 */
VEXASETTINGS_API int VEXAServiceComposeSectionInfo(const VEXA_SERVICE_CONF_SECTION *pTemplate,
                                                   VEXA_SERVICE_CONF_SECTION **ppSection);

/* Frees every entry of the list. */
VEXASETTINGS_API void VEXAServicePortInfoFree(VEXA_SERVICE_CONF_PORT *pHead);

/* Frees the chain of sections with their port lists. */
VEXASETTINGS_API void VEXAServiceSectionInfoFree(VEXA_SERVICE_CONF_SECTION *pSection);

/*
 * Builds the port text ("20,21:23") and the protocol text ("tcp,udp") of a
 * list whose entries share one protocol mask. Returns 0, or -1
 * (ERR_BAD_PARAMETER, ERR_ARRAY_TOO_SMALL).
 */
VEXASETTINGS_API int VEXAServiceConfPortsToStr(const VEXA_SERVICE_CONF_PORT *pList,
                                               char *szPorts, int cbPorts,
                                               char *szProtocols, int cbProtocols);

/*
 * Registers the service: port conflict check, then as pRequest->steps says
 * the service file's section, the firewall check and the router port
 * forwarding, and with serviceAction 2 the restart. Returns 0 or -1; a
 * service file created by a failing call is removed again.
 */
VEXASETTINGS_API int VEXAServiceConfSectionSet(const VEXA_SERVICE_CONF *pRequest,
                                               const VEXA_SERVICE_CONF_SECTION *pSection);

VEXASETTINGS_END_DECLS

#endif
