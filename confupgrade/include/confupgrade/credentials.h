/*
 * Migrations of credentials files: the root entry of the shadow file, the
 * file-sharing password file and the stored notification passwords.
 *
 * None of them writes a password or a line of a password file to the system
 * log. Each returns 0 on success (also when there is nothing to migrate) and
 * -1 on failure, after logging it.
 */
#ifndef CONFUPGRADE_CREDENTIALS_H
#define CONFUPGRADE_CREDENTIALS_H

#include <vlibc/export.h>

#define UPDT_INFO_CONF "/etc/vexainfo.conf"
#define UPDT_SMS_CONF "/usr/vexa/etc/vexasms.conf"
#define UPDT_SMB_PASSWD "/usr/vexa/etc/private/smbpasswd"
#define UPDT_SHADOW "/etc/shadow"

VLIBC_BEGIN_DECLS

/*
 * Replaces "eventpass" (plain) of /etc/vexainfo.conf by "eventpasscrypted":
 * the enciphered password and its terminating zero byte encoded by
 * VEXAEncodingBase64Encode. Nothing to do without "eventpass". A password
 * whose enciphered form holds a zero byte would not survive that encoding:
 * it is left unchanged and the result is -1.
 */
int UpdateEventPassCrypted(void);

/*
 * Rewrites "eventpasscrypted" of /etc/vexainfo.conf as the plain Base64
 * encoding of the enciphered password (VLIBCryptSzEncrypt). A value that
 * cannot be re-enciphered without losing part of the password is left
 * unchanged (-1).
 */
int UpdateReEncryptEventPass(void);

/* The same for key "passwd" of section [vexasms] of /usr/vexa/etc/vexasms.conf. */
int UpdateReEncryptSmsPasswd(void);

/*
 * Drops the entries of accounts with a user id below 1024 from
 * /usr/vexa/etc/private/smbpasswd. The file is replaced only after every line
 * has been copied to a temporary file beside it; no temporary file is left
 * behind. -1 when the file is missing or cannot be rewritten.
 */
int UpdateSmbPasswd(void);

/*
 * Sets the password field of root's line of /etc/shadow to "*", keeping every
 * other byte of the file; restored from a backup when the edit fails. Always 0.
 */
int UpdateShadowRootPasswd(void);

VLIBC_END_DECLS

#endif
