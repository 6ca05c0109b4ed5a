/*
 * Key-value configuration files.
 *
 * A key-value file is a sequence of lines "key=value" ended by line feeds
 * (the last line need not end in one; "\r\n" counts as a line break too).
 * Reading rules of the single-key operations:
 *   - a line whose FIRST character is '#' or ';' is a comment (an indented
 *     '#' is not);
 *   - leading '=' of a line are skipped; the key part runs up to the next '=',
 *     or is the whole line when it has no '=';
 *   - key and value are trimmed: space, tab, CR and LF off both ends, then one
 *     pair of enclosing double quotes ("\"\"" reads as an empty value); no
 *     escapes; inner quotes and further '=' stay in the value;
 *   - keys match exactly (case-sensitive); an empty key matches no line;
 *   - "key=" (nothing after '=') has no value: the key reads as absent;
 *     "key=  " has an empty value;
 *   - a line is text up to its first NUL byte, as for C string functions.
 *
 * Files are changed by writing "<path>.XXXXXX" beside them, carrying over
 * owner, group and permission bits (set-ID and sticky bits included),
 * syncing, and renaming it over the file: a failed operation leaves the file
 * byte for byte as it was. None of these operations locks the file; callers
 * that share it with other processes take a lock (vlibc/lock.h) around the
 * call.
 *
 * Lines are written with a caller's format holding two "%s", key first and
 * value second, ending in a line feed, such as "%s=\"%s\"\n"; NULL means
 * "%s=%s\n". Values are written as they are, without escaping.
 */
#ifndef VLIBC_KEYVALUE_H
#define VLIBC_KEYVALUE_H

#include <vlibc/export.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>

VLIBC_BEGIN_DECLS

/* Flag of VLIBCFileGetKeyValue: the last matching line decides. */
#define VLIBC_KV_LAST 0x1

/*
 * Trims szSrc: space, tab, CR and LF off both ends, then one pair of
 * enclosing double quotes when at least two characters remain. With szDst
 * NULL or equal to szSrc the text is trimmed in place; otherwise the result
 * is copied to szDst (which must be large enough and must not begin inside
 * szSrc after its first character).
 * Returns the length of the result, or -1 with ERR_BAD_PARAMETER (szSrc
 * NULL, szDst inside szSrc).
 */
VLIBC_API int VLIBCStrTrimSpace(char *szSrc, char *szDst);

/*
 * Reads the value of szKey from szPath into szValue (cbValue bytes).
 * Flags: bit 0 (VLIBC_KV_LAST) selects the last matching line with a value;
 * clear, the first matching line decides (without a value the key is
 * absent). Other bits are ignored. szValue may be NULL with cbValue 0 to ask
 * for the length only.
 * Returns the value's length plus one; 0 with ERR_NOT_FOUND when absent
 * (szValue untouched); -1 with ERR_BAD_PARAMETER (path or key NULL, flags
 * negative, NULL buffer with a size), ERR_FILE_OPEN (cannot open, or a
 * directory), ERR_OUT_OF_MEMORY, or ERR_BUFFER_TOO_SMALL (szValue
 * untouched).
 */
VLIBC_API int VLIBCFileGetKeyValue(const char *szPath, const char *szKey, char *szValue,
                                   int cbValue, int flags);

/*
 * Compares the value of szKey (first matching line, read into 512 bytes)
 * with szExpected ignoring ASCII case.
 * Returns 1 when equal; 0 when different, when the file cannot be read or
 * the value does not fit (logged at debug priority), or with
 * ERR_BAD_PARAMETER for a NULL argument; defaultValue when the key is absent.
 */
VLIBC_API int VLIBCFileCheckKeyValue(const char *szPath, const char *szKey,
                                     const char *szExpected, int defaultValue);

/*
 * Sets szKey to szValue in szPath, written with szFormat (NULL: "%s=%s\n").
 * The first matching line is replaced in place (its key text kept as
 * written), later matching lines are dropped, all other lines are copied
 * byte for byte; without a matching line the line is appended (after a
 * line feed when the last line lacks one). A file that does not exist is
 * created with the single line (mode 0666 less the umask); an existing
 * file is never created over.
 * Returns 1, or -1 with ERR_BAD_PARAMETER, ERR_FILE_OPEN (a directory, the
 * temporary file), ERR_FILE_FSTAT, ERR_FILE_WRITE, ERR_FILE_RENAME or
 * ERR_OUT_OF_MEMORY; the file is unchanged after a failure.
 */
VLIBC_API int VLIBCFileSetKeyValue(const char *szPath, const char *szKey, const char *szValue,
                                   const char *szFormat);

/*
 * Removes every line of szKey from szPath.
 * Returns the number of lines removed; 0 with ERR_NOT_FOUND when the key is
 * absent (the file is not rewritten); -1 when the file cannot be opened (the
 * error state is left as it was) or with the codes of VLIBCFileSetKeyValue.
 */
VLIBC_API int VLIBCFileRemoveKey(const char *szPath, const char *szKey);

/*
 * Reads the pairs of szPath into *ppHash (which may be replaced by a larger
 * hash). Lines whose first character is '#' or ';' are skipped; the others
 * are split at their first character of szSep (leading ones skipped) and key
 * and value trimmed as by VLIBCStrTrimSpace; lines without a separator or
 * with an empty key are skipped; an empty value is stored as such.
 * Without pKeyList (NULL or empty) every pair is stored, a later line of a
 * key replacing an earlier one. With it, only the listed keys are stored,
 * the first line of each key winning, and reading stops once all are found.
 * Returns the number of entries in the hash afterwards, or -1 with
 * ERR_BAD_PARAMETER (path, hash or separator missing), ERR_OUT_OF_MEMORY,
 * ERR_FILE_OPEN (cannot open, or a directory).
 */
VLIBC_API int VLIBCFileGetKeys(const char *szPath, const VLIBSZLIST *pKeyList,
                               PVLIBSZHASH *ppHash, const char *szSep);

/*
 * Rewrites szPath with the keys of pSet and without the keys of pRemove
 * (optional). Each line is looked at with blanks trimmed off: empty lines,
 * comments and lines without a key are copied unchanged. The first line of
 * a key in pRemove is dropped (the key leaves pRemove); otherwise the first
 * line of a key in pSet is replaced by szFormat (NULL: "%s=%s\n") with the
 * trimmed key and the new value (the key leaves pSet), later lines of it are
 * copied. Keys left in pSet are appended in slot order (after a line feed
 * when the last line lacks one) and stay in pSet. A missing file is created
 * (mode 0644, owned by the calling process's user and group).
 * Returns the number of lines replaced, dropped and appended, or -1 with
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN, ERR_FILE_FSTAT, ERR_FILE_WRITE,
 * ERR_FILE_RENAME or ERR_OUT_OF_MEMORY; the file is unchanged after a failure.
 */
VLIBC_API int VLIBCFileSetKeys(const char *szPath, PVLIBSZHASH pSet, PVLIBSZHASH pRemove,
                               const char *szFormat);

/*
 * Sets szKey to szValue in /etc/vexainfo.conf with the format
 * "%s=\"%s\"\n", holding the settings lock (/tmp/lock/lock_vexainfo,
 * exclusive, up to 5 seconds) around the change.
 * Returns 0, or -1 with ERR_BAD_PARAMETER, the lock's error or the error of
 * VLIBCFileSetKeyValue.
 */
VLIBC_API int VLIBCINFOSetKeyValue(const char *szKey, const char *szValue);

/* The factory "maxdisks" of /etc.defaults/vexainfo.conf; 0 when unavailable (logged). */
VLIBC_API int VLIBCConfMaxDisksGet(void);

/*
 * 1 when /etc.defaults/vexainfo.conf holds "yes" (any case) for szKey, else
 * 0 (also for a NULL key; values longer than four characters never match).
 */
VLIBC_API int VLIBCConfDefaultIsYes(const char *szKey);

/*
 * 1 when the factory "supportraid" (respectively "supportraidgroup") of
 * /etc.defaults/vexainfo.conf begins with "yes" in any case, else 0.
 * Computed on the first call and then answered from a per-process cache.
 */
VLIBC_API int VLIBCConfSupportRaid(void);
VLIBC_API int VLIBCConfSupportRaidGroup(void);

VLIBC_END_DECLS

#endif
