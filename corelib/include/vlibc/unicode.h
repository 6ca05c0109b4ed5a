/*
 * Unicode text: upper-casing and case-insensitive comparison of UTF-8 texts
 * following the Unicode case mapping and collation of the process's
 * collation locale (the root locale in this system).
 */
#ifndef VLIBC_UNICODE_H
#define VLIBC_UNICODE_H

#include <stdint.h>

#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/*
 * Upper-cases the UTF-8 text szText. With cbOut > 0 the result and its zero
 * are copied to szOut when it fits (length < cbOut), otherwise szOut gets an
 * empty text (nothing recorded). Returns the byte length of the upper-cased
 * text in every case (cbOut 0 asks for the length only), or -1 with
 * ERR_BAD_PARAMETER, ERR_GENERAL (invalid UTF-8, case mapping failed) or
 * ERR_OUT_OF_MEMORY.
 */
VLIBC_API int VLIBCUnicodeUTF8StrUpper(const char *szText, char *szOut, int cbOut);

/*
 * Upper-cases the zero-terminated UTF-16 text wszText into *ppOut, a buffer
 * from malloc() of cchOut code units. When the result does not fit, the
 * buffer is enlarged (realloc) to the result length plus one and *ppOut
 * updated. Returns the result length in code units, or -1 with
 * ERR_BAD_PARAMETER, ERR_GENERAL or ERR_OUT_OF_MEMORY.
 */
VLIBC_API int VLIBCUnicodeUTF16StrUpper(const uint16_t *wszText, uint16_t **ppOut, int cchOut);

/*
 * Compares two UTF-8 texts ignoring case: both are upper-cased and compared
 * with the collator. Returns -1, 0 or 1 as a sorts before, equal to or after
 * b; -2 on failure (ERR_BAD_PARAMETER, ERR_GENERAL for invalid UTF-8,
 * ERR_FILE_OPEN when the collator cannot be opened, ERR_OUT_OF_MEMORY).
 */
VLIBC_API int VLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB);

VLIBC_END_DECLS

#endif
