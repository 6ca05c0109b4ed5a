/*
 * Notification service and the user's notification filter (stand-ins).
 *
 * The filter is VEXA_MAIL_FILTER: one event name a line; a listed event is
 * not notified. Notifications are queued in VEXA_NOTIFY_SPOOL, one a line:
 *   event TAB text LF
 * where the text is the event's template with its placeholders ("%NAME%")
 * replaced by the values of the caller's table; a placeholder missing from
 * the table stays as it is.
 */
#ifndef APPLIANCE_SYSNOTIFY_H
#define APPLIANCE_SYSNOTIFY_H

#include <vlibc/export.h>
#include <vlibc/hash.h>

#define VEXA_MAIL_FILTER "/usr/vexa/etc/notification/mail_filter"
#define VEXA_NOTIFY_SPOOL "/var/spool/vexanotify/queue"

VLIBC_BEGIN_DECLS

/* 1 when the user chose not to be notified of szEvent, else 0 (also without a filter file). */
int backup_is_mail_filter_out(const char *szEvent);

/*
 * Queues the notification of szEvent, its placeholders filled from *ppHash.
 * Returns 0, or -1 with ERR_BAD_PARAMETER, ERR_FILE_OPEN or ERR_FILE_WRITE.
 */
int VEXASysNotifySendNotifiction(const char *szEvent, PVLIBSZHASH *ppHash);

VLIBC_END_DECLS

#endif
