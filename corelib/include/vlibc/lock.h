/*
 * Advisory locks on the appliance's shared configuration files.
 *
 * Processes serialise changes of shared files with flock(2) on a fixed set of
 * lock files in /tmp/lock/. A lock request is one int: the bits above the
 * lowest four name lock files (VLIBC_LOCK_*), the lowest four are the flock
 * operation (1 shared, 2 exclusive, plus 4 for non-blocking), for example
 * VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB (0x806) to change the main settings
 * file. Several locks are taken in the fixed order of the lock table.
 *
 * Locks are per process and re-entrant: each VLIBCFileLock of a held lock
 * must be matched by one VLIBCFileUnlock. They serialise processes, not
 * threads.
 */
#ifndef VLIBC_LOCK_H
#define VLIBC_LOCK_H

#include <vlibc/export.h>

/* Lock files (bits of a lock request), in the order they are taken. */
#define VLIBC_LOCK_VEXAINFO        0x800      /* /tmp/lock/lock_vexainfo */
#define VLIBC_LOCK_PW              0x10       /* /tmp/lock/lock_pw */
#define VLIBC_LOCK_GR              0x20       /* /tmp/lock/lock_gr */
#define VLIBC_LOCK_RC              0x80       /* /tmp/lock/lock_rc */
#define VLIBC_LOCK_HOST            0x100      /* /tmp/lock/lock_host */
#define VLIBC_LOCK_SMB             0x40       /* /tmp/lock/lock_smb */
#define VLIBC_LOCK_EXPORTS         0x200      /* /tmp/lock/lock_exports */
#define VLIBC_LOCK_NW              0x400      /* /tmp/lock/lock_nw */
#define VLIBC_LOCK_APPLE           0x1000     /* /tmp/lock/lock_apple */
#define VLIBC_LOCK_SNMP            0x2000     /* /tmp/lock/lock_snmp */
#define VLIBC_LOCK_WIN             0x4000     /* /tmp/lock/lock_win */
#define VLIBC_LOCK_TAPEBKP         0x8000     /* /tmp/lock/lock_tapebkp */
#define VLIBC_LOCK_CONNECT         0x10000    /* /tmp/lock/lock_connect */
#define VLIBC_LOCK_USBIDMAP        0x20000    /* /tmp/lock/lock_usbidmap */
#define VLIBC_LOCK_DUSERUID        0x40000    /* /tmp/lock/lock_duseruid */
#define VLIBC_LOCK_DUSERGID        0x80000    /* /tmp/lock/lock_dusergid */
#define VLIBC_LOCK_FSTAB           0x100000   /* /tmp/lock/lock_fstab */
#define VLIBC_LOCK_HOTSWAP         0x200000   /* /tmp/lock/lock_hotswap */
#define VLIBC_LOCK_SPACE           0x400000   /* /tmp/lock/lock_space */
#define VLIBC_LOCK_TTYS1           0x800000   /* /tmp/lock/lock_ttys1 */
#define VLIBC_LOCK_SRVMGR          0x1000000  /* /tmp/lock/lock_srvmgr */
#define VLIBC_LOCK_VEXAMOUNT       0x2000000  /* /tmp/lock/lock_vexamount */
#define VLIBC_LOCK_LUNBKPTASK      0x4000000  /* /tmp/lock/lock_lunbkptask */
#define VLIBC_LOCK_LUNBKP_ENV      0x8000000  /* /tmp/lock/lock_lunbkp_env */
#define VLIBC_LOCK_PKG             0x10000000 /* /tmp/lock/lock_pkg */
#define VLIBC_LOCK_FTP_CURRLOG     0x20000000 /* /tmp/lock/lock_ftp_currlog */
#define VLIBC_LOCK_SSHD_REFERNCE   0x40000000 /* /tmp/lock/lock_sshd_refernce */
#define VLIBC_LOCK_SFTP_CURRLOG    ((int)0x80000000u) /* /tmp/lock/lock_sftp_currlog */

/* Lock operations (the lowest four bits of a request). */
#define VLIBC_LOCK_SH_NB           5          /* shared, non-blocking */
#define VLIBC_LOCK_EX_NB           6          /* exclusive, non-blocking */

VLIBC_BEGIN_DECLS

/*
 * Takes every lock named in lockRequest with its operation, retrying every
 * 50 ms for up to timeoutSec seconds (timeoutSec x 20 + 1 attempts; 0 makes
 * one attempt). Either all requested locks are taken or none. A lock this
 * process holds already is counted again. Asking for a lock exclusively while
 * holding it shared fails at once.
 * Returns 0, or -1 with ERR_LOCK_FAILED (or the error of
 * VLIBCFileLockCheckDir) recorded.
 */
VLIBC_API int VLIBCFileLock(int lockRequest, int timeoutSec);

/*
 * Releases one count of every held lock named in lockBits (the operation
 * bits are ignored, locks not held are skipped); the last count unlocks and
 * closes the lock file. Returns 0, or -1 (ERR_UNLOCK_FAILED recorded when
 * the unlock itself failed).
 */
VLIBC_API int VLIBCFileUnlock(int lockBits);

/*
 * Makes sure /tmp/lock/ is a directory (created with mode 0755) and every
 * lock file exists as a regular file. Returns 0, or -1 with ERR_LOCK_DIR or
 * ERR_FILE_OPEN recorded.
 */
VLIBC_API int VLIBCFileLockCheckDir(void);

/*
 * For a child process after fork: forgets every lock of the table and closes
 * the inherited lock files without unlocking them (the parent keeps its
 * locks). Returns 0, or -1 when closing a file failed.
 */
VLIBC_API int VLIBCFileLockCloseAll(void);

VLIBC_END_DECLS

#endif
