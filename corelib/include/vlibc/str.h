/*
 * Text operations: splitting into string lists, trimming, replacing.
 */
#ifndef VLIBC_STR_H
#define VLIBC_STR_H

#include <vlibc/export.h>
#include <vlibc/list.h>

VLIBC_BEGIN_DECLS

/*
 * Pushes the tokens of szText onto *ppList: the maximal runs of characters
 * not in szDelim (empty tokens are skipped). Returns the number of tokens
 * pushed, or -1 with ERR_BAD_PARAMETER (missing argument or list),
 * ERR_OUT_OF_MEMORY, or the error of a failed push. *ppList may change.
 */
VLIBC_API int VLIBCStrTok(const char *szText, const char *szDelim, PVLIBSZLIST *ppList);
/*
 * As VLIBCStrTok, but every delimiter ends a token, so empty tokens count:
 * "a,,b" gives "a", "", "b" and an empty text gives one empty token.
 */
VLIBC_API int VLIBCStrSep(const char *szText, const char *szDelim, PVLIBSZLIST *ppList);
/*
 * Splits szLine at its first "=" and pushes the key and then the value,
 * both trimmed by VLIBCStrTrimSpace (vlibc/keyvalue.h),
 * onto *ppList. Returns 0, or -1 with
 * ERR_BAD_PARAMETER (missing argument, no "=", empty key) or the error of a
 * failed push (nothing of the pair is left in the list then).
 */
VLIBC_API int VLIBCStrSepPair(const char *szLine, PVLIBSZLIST *ppList);
/*
 * Replaces the first occurrence of szOld in szText by szNew: into szOut when
 * given, else in place. cbBuf is the size of szOut, or of szText's buffer
 * when szOut is NULL. Returns 1 when replaced, 0 when szOld does not occur
 * (szOut then gets a copy of szText, cut to cbBuf), -1 with
 * ERR_BAD_PARAMETER or ERR_BUFFER_TOO_SMALL (the result with its zero would
 * need more than cbBuf bytes).
 */
VLIBC_API int VLIBCStrReplace(char *szText, const char *szOld, const char *szNew, char *szOut,
                              int cbBuf);
/* VLIBCStrReplace with an empty new text. */
VLIBC_API int VLIBCStrRemove(char *szText, const char *szOld, char *szOut, int cbBuf);

VLIBC_END_DECLS

#endif
