/*
 * The system's byte cipher for stored notification passwords, and its key
 * setting.
 *
 * Stored notification passwords (key "eventpasscrypted" of
 * /etc/vexainfo.conf, key "passwd" of section [vexasms] of
 * /usr/vexa/etc/vexasms.conf) are enciphered with a self-inverse byte cipher
 * and written as Base64 text. The cipher's tables are built before every use
 * from the cipher key:
 *
 *   key text  = crypt(3)(text, salt)    13 characters (traditional DES hash)
 *   g         = seed; for i in 0..12: g = g * key[i] + i
 *   each step: g = g * multiplier + key[step % 13]; r = g % modulus
 *              (32-bit unsigned arithmetic)
 *
 * Key setting. The five inputs are one setting of the system, read from the
 * key-value file VLIBC_CIPHER_KEY_FILE (format key="value", written root-only)
 * by every program that enciphers or deciphers a stored value:
 *
 *   key                      value                               default
 *   "cipher_text"            9 characters (crypt(3) uses the     VLIBC_CIPHER_TEXT_DEFAULT
 *                            first 8)
 *   "cipher_salt"            2 characters of [./0-9A-Za-z]       VLIBC_CIPHER_SALT_DEFAULT
 *   "cipher_seed"            decimal 0..4294967295               VLIBC_CIPHER_SEED_DEFAULT
 *   "cipher_step_multiplier" decimal 0..4294967295               VLIBC_CIPHER_STEP_MULTIPLIER_DEFAULT
 *   "cipher_step_modulus"    decimal 1..4294967295               VLIBC_CIPHER_STEP_MODULUS_DEFAULT
 *
 * A missing file or a missing key takes the default. A value of the wrong
 * form makes every cipher operation fail with ERR_BAD_FORMAT (and one line in
 * the system log naming the key, never its value), so that nothing is ever
 * enciphered with a key other than the one configured. Changing the setting
 * makes values stored under the old key unreadable.
 */
#ifndef VLIBC_CRYPT_H
#define VLIBC_CRYPT_H

#include <stddef.h>

#include <vlibc/export.h>

#define VLIBC_CIPHER_KEY_FILE "/usr/vexa/etc/private/cipher.conf"
#define VLIBC_CIPHER_TEXT_DEFAULT "Vx7.upd#k"
#define VLIBC_CIPHER_SALT_DEFAULT "vQ"
#define VLIBC_CIPHER_SEED_DEFAULT 2654435761u
#define VLIBC_CIPHER_STEP_MULTIPLIER_DEFAULT 69069u
#define VLIBC_CIPHER_STEP_MODULUS_DEFAULT 65519u

VLIBC_BEGIN_DECLS

/*
 * Enciphers the bytes of szText (n = strlen) and writes the Base64 encoding
 * of exactly those n bytes, zero-terminated, into szOut (zeroed first).
 * cbOut must be at least 4 * ((n + 2) / 3) + 1. Returns szOut, or NULL with
 * ERR_BAD_PARAMETER (a NULL argument, logged), ERR_BUFFER_TOO_SMALL,
 * ERR_OUT_OF_MEMORY or ERR_BAD_FORMAT (key setting) recorded.
 */
VLIBC_API char *VLIBCryptSzEncrypt(const char *szText, char *szOut, size_t cbOut);

VLIBC_END_DECLS

#endif
