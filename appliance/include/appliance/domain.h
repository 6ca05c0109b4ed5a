/*
 * Windows-domain membership (the parts of the appliance's domain library
 * that the configuration upgrade calls).
 *
 * WINIQuery1 is the library's query of the domain state, built as the
 * appliance does it. VEXAWinJoin1 and VEXAWinDomainJoinedSet are stand-ins:
 * they do only what the configuration upgrade relies on (see each).
 */
#ifndef APPLIANCE_DOMAIN_H
#define APPLIANCE_DOMAIN_H

#include <vlibc/export.h>

#define VEXA_SMB_CONF "/usr/vexa/etc/smb.conf"

/* Domain-membership request of VEXAWinJoin1, fields in this order. */
typedef struct _tag_VEXA_WIN_JOIN {
  int blJoin;            /* 1 join the domain `szName`; 0 leave it for the workgroup `szName` */
  int blSkipService;     /* 1: the caller controls the file-sharing service itself */
  char szName[256];      /* domain or workgroup name */
  char szAccount[256];   /* domain administrator account (joining only) */
  char szPassword[256];  /* its password (joining only; never stored or logged) */
} VEXA_WIN_JOIN;

VLIBC_BEGIN_DECLS

/*
 * Reads section "global" of /usr/vexa/etc/smb.conf: copies "realm" (when
 * "security" is "ads") or "workgroup" into szName (cbName bytes, cleared
 * first) and sets *pblEnabled to 1 when "security" is "domain" or "ads".
 * With pblSambaRunning, also answers whether "runsamba" of
 * /etc/vexainfo.conf is "yes" (read under the settings lock, shared, up to
 * 10 seconds; 0 when the lock or the read fails). Returns 0, or -1 after
 * logging (ERR_OUT_OF_MEMORY, the section read's error, a missing key).
 */
int WINIQuery1(char *szName, int cbName, int *pblEnabled, int *pblSambaRunning);

/*
 * Stand-in of the domain join and leave. Leaving (blJoin 0) rewrites section
 * "global" of /usr/vexa/etc/smb.conf: "security" becomes "user", "workgroup"
 * the request's name and "realm" goes; every other entry stays. Joining is
 * not offered by the stand-in (ERR_BAD_PARAMETER). The file-sharing service
 * is never restarted here (the appliance restarts it unless blSkipService).
 * On return pReq->blJoin tells whether the appliance is a domain member.
 * Returns 0, or -1 with the error state recorded.
 */
int VEXAWinJoin1(VEXA_WIN_JOIN *pReq);

/*
 * Records the membership in /etc/vexainfo.conf: "domainjoined" "yes" for 1,
 * "no" otherwise (VLIBCINFOSetKeyValue). With 1 the appliance also adds the
 * domain administrators group; the stand-in adds nothing. Returns 0 or -1.
 */
int VEXAWinDomainJoinedSet(int blJoined);

VLIBC_END_DECLS

#endif
