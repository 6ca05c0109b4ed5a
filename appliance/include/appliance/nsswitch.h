/*
 * Name-service switch of the directory and domain services.
 */
#ifndef APPLIANCE_NSSWITCH_H
#define APPLIANCE_NSSWITCH_H

#include <vlibc/export.h>

#define VEXA_NSSWITCH_CONF "/etc/nsswitch.conf"
#define VEXA_NSSWITCH_CONF_DEFAULT "/etc.defaults/nsswitch.conf"

VLIBC_BEGIN_DECLS

/*
 * Makes szSource ("ldap" or "winbind") the first extra source of the
 * "passwd", "shadow" and "group" lines of /etc/nsswitch.conf (copied from
 * /etc.defaults/nsswitch.conf first when missing): the other of the two is
 * removed from the three lines, szSource is added, then the other source
 * again when it was there, so that szSource stands before it. Other lines
 * stay byte for byte. Returns 0, or -1 with the error state recorded.
 */
int VEXANsswitchSet(const char *szSource);

VLIBC_END_DECLS

#endif
