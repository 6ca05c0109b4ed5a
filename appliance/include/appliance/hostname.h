/*
 * Host-name library (stand-in).
 */
#ifndef APPLIANCE_HOSTNAME_H
#define APPLIANCE_HOSTNAME_H

#include <vlibc/export.h>

#define VEXA_HOSTNAME_FILE "/etc/hostname"
#define VEXA_HOSTNAME_SIZE 64

VLIBC_BEGIN_DECLS

/*
 * Copies the appliance's host name (first line of VEXA_HOSTNAME_FILE, cut to
 * 63 characters) into szHost, which holds VEXA_HOSTNAME_SIZE bytes. Returns
 * 0, or -1 with ERR_BAD_PARAMETER, ERR_FILE_OPEN or ERR_NOT_FOUND (an empty
 * name) recorded.
 */
int VEXALnxGetHostname(char *szHost);

VLIBC_END_DECLS

#endif
