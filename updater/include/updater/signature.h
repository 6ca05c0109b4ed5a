/*
 * Signed updates: the manifest "manifest.sha256" of an update directory (the
 * lines sha256sum prints: 64 lower-case hex digits, two blanks, the name
 * relative to the directory) and its signature "manifest.sha256.minisig"
 * (minisign's format: Ed25519, pre-hashed "ED" or legacy "Ed", with the
 * trusted comment under a global signature), checked against the public
 * key files ending in ".pub" of "/usr/vexa/etc/update-keys" (minisign's public key format).
 *
 * The policy: with at least one key file installed, the update must carry a
 * manifest signed by one of the keys, and every regular file of the update
 * directory (other than the manifest, its signature and what the updater
 * keeps there itself) must be listed with its SHA-256; a listed file that is
 * missing, a file that is not listed and anything in the directory that is
 * neither a regular file nor a directory are refused. Without a key, a
 * manifest that is present is checked the same way (its signature is not);
 * an update without one is taken unchecked.
 */
#ifndef UPDATER_SIGNATURE_H
#define UPDATER_SIGNATURE_H

#include <vlibc/export.h>

#define UPDT_MANIFEST "manifest.sha256"
#define UPDT_MANIFEST_SIG "manifest.sha256.minisig"
#define UPDT_UPDATE_KEYS_DIR "/usr/vexa/etc/update-keys"

/* What the check found (*pState of UPDTVerifyUpdateSignature). */
enum {
  UPDT_SIGNATURE_NONE = 0,     /* no signature checked (no key installed) */
  UPDT_SIGNATURE_VERIFIED = 1, /* signed by a trusted key, every file matches */
  UPDT_SIGNATURE_REFUSED = 2   /* the update is refused (result 27) */
};

VLIBC_BEGIN_DECLS

/*
 * Applies the policy to the update directory szDir, reading nothing but the
 * keys and that directory, writing nothing. Returns 0 (UPDT_OK) or 27
 * (UPDT_ERR_SIGNATURE) after a system-log line naming the file or the
 * signature problem. pState (may be NULL) receives UPDT_SIGNATURE_*.
 */
int UPDTVerifyUpdateSignature(const char *szDir, int *pState);

VLIBC_END_DECLS

#endif
