// The system's byte cipher and Base64 operations as the updater and the
// appliance layer call them. Linked from the static core library; not part of
// the shared library's interface (see vlibc/crypt.h for the key setting).
#pragma once

#include <stddef.h>

#include <vlibc/crypt.h>
#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/*
 * Applies the cipher to cbIn bytes of pIn. The cipher is its own inverse:
 * the same call enciphers and deciphers. On success zeroes all *pcbOut bytes
 * of pOut, writes cbIn bytes, stores cbIn into *pcbOut and returns 0. pIn and
 * pOut may be the same buffer. Returns -1 (argument logged, ERR_BAD_PARAMETER)
 * for a NULL pointer or *pcbOut < cbIn, or -1 when the key setting is
 * malformed (ERR_BAD_FORMAT).
 */
int VEXABufCrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut);

/*
 * Applies the cipher to the bytes of szIn up to its terminating zero. The
 * length must be smaller than cbOut; the output is zero-filled to cbOut and
 * may itself contain zero bytes. Returns 0, or -1.
 */
int VEXAStrCrypt(const char *szIn, char *szOut, size_t cbOut);

/*
 * Decodes standard Base64 (RFC 4648 alphabet, "=" padding; a final group
 * without padding is accepted) of cchIn characters of szIn into pOut.
 * *pcbOut holds the capacity on entry and the decoded length on return.
 * Returns 1 when the whole text was consumed, 0 otherwise (an invalid
 * character, a stray last character, text after the padding, a full output
 * buffer or a NULL argument).
 */
int VEXAEncodingBase64Decode(const char *szIn, size_t cchIn, void *pOut, size_t *pcbOut);

/*
 * Encodes 3-byte groups of pData in order and stops before the first group
 * whose first byte is zero; a group that runs past cbData is padded with "=".
 * Returns a static buffer (overwritten by the next call), or NULL for NULL
 * data or when the encoding would not fit into its 3072 bytes
 * (ERR_BUFFER_TOO_SMALL).
 */
const char *VEXAEncodingBase64Encode(const void *pData, size_t cbData);

VLIBC_END_DECLS

namespace vexa::crypt {

// The value of a character of the Base64 alphabet (RFC 4648), or -1 for any
// other character.
constexpr int base64_sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Length of the plain Base64 encoding of n bytes, without the terminating zero.
constexpr size_t base64_length(size_t n) { return 4 * ((n + 2) / 3); }

// Writes the plain Base64 encoding of n bytes and a terminating zero into out,
// which holds at least base64_length(n) + 1 bytes.
void base64_encode(const unsigned char *in, size_t n, char *out);

}  // namespace vexa::crypt
