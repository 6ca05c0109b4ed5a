/*
 * Share library (stand-in): the share list and the recycle-bin switch.
 *
 * The stand-in keeps the shares in the sectioned file
 * /usr/vexa/etc/share.conf, one section per share named after it; the
 * recycle bin of a share is its entry "recycle_bin" ("yes" or "no"). The
 * home-folder share "home" needs no section: enabling its recycle bin
 * creates one.
 */
#ifndef APPLIANCE_SHARE_H
#define APPLIANCE_SHARE_H

#include <vlibc/export.h>
#include <vlibc/list.h>

#define VEXA_SHARE_CONF "/usr/vexa/etc/share.conf"
#define VEXA_SHARE_HOME "home"
/* Enumeration mode of the configuration upgrade: every ordinary share. */
#define VEXA_SHARE_ENUM_ALL 775

VLIBC_BEGIN_DECLS

/*
 * Appends the names of the shares to *ppList (mode VEXA_SHARE_ENUM_ALL; the
 * stand-in knows no other mode). A missing share file is an empty list.
 * Returns the number of names appended, or -1 (ERR_BAD_PARAMETER, a read
 * or list failure).
 */
int VEXAShareEnum(PVLIBSZLIST *ppList, int mode);

/*
 * Turns the recycle bin of share szName on (blEnable 1) or off. Returns 0,
 * or -1 with the error state recorded (ERR_NOT_FOUND for an unknown share
 * other than "home").
 */
int VEXAShareRecycleBinSet(const char *szName, int blEnable);

VLIBC_END_DECLS

#endif
