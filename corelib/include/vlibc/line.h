/*
 * Line-oriented file edits: find, read, replace, delete and insert lines of
 * free-form text files (/etc/crontab, /etc/ntp.conf, ...).
 *
 * Matching (VLIBCFileLineMatch): a line whose first character is "#" or ";"
 * never matches. Otherwise the pattern must occur anywhere in the line, at
 * its start (LINE_MATCH_PREFIX, which wins over LINE_MATCH_SUFFIX) or at its
 * end before the first line feed (LINE_MATCH_SUFFIX); bytes are compared
 * exactly, or after Unicode upper-casing of both (LINE_MATCH_NOCASE). A
 * carriage return is an ordinary character. Lines are seen as C strings: a
 * NUL byte ends what the matcher sees of a line.
 *
 * Written lines are the caller's text and one line feed. Changes go through
 * a temporary file beside the target (owner and mode kept, synced, renamed
 * over it), so a failure leaves the file as it was; only the creation of a
 * missing file and the append at the end (LINE_AFTER without a pattern)
 * write into the file directly, and a failed append is cut back. No locking
 * inside: callers take the resource's lock.
 */
#ifndef VLIBC_LINE_H
#define VLIBC_LINE_H

#include <vlibc/export.h>
#include <vlibc/list.h>
#include <vlibc/str.h> /* VLIBCStrReplace, VLIBCStrRemove */

/* Line flags (bits of one int; a negative value is invalid). */
#define LINE_LAST          0x001 /* the last matching line instead of the first */
#define LINE_MATCH_PREFIX  0x002 /* the pattern stands at the start of the line */
#define LINE_MATCH_SUFFIX  0x004 /* the pattern stands at the end of the line */
#define LINE_AFTER         0x200 /* insert after the line; without a pattern, at the end */
#define LINE_MATCH_NOCASE  0x400 /* compare the upper-cased line and pattern */

/* VLIBCFileEnumDir: the kinds of entries listed (neither bit: both kinds). */
#define LINE_ENUM_DIR      0x040 /* directories */
#define LINE_ENUM_FILE     0x080 /* regular files */

VLIBC_BEGIN_DECLS

/*
 * 1 when szLine matches szPattern under the flags, else 0. A missing pointer
 * or negative flags record ERR_BAD_PARAMETER; a failed copy
 * ERR_OUT_OF_MEMORY; a failed upper-casing its own code (ERR_GENERAL for
 * text that is not UTF-8): all answer 0.
 */
VLIBC_API int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);

/*
 * Copies the first matching line of szPath (the last with LINE_LAST),
 * without its line feed, into szBuf (cleared first). Returns its length plus
 * one; 0 with ERR_NOT_FOUND when no line matches; -1 with
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN, ERR_FILE_WRITE (read error) or
 * ERR_BUFFER_TOO_SMALL (the line and its zero do not fit; szBuf is left
 * cleared).
 */
VLIBC_API int VLIBCFileGetLine(const char *szPath, const char *szPattern, char *szBuf, int cbBuf,
                               int flags);

/*
 * Replaces the first matching line (the last with LINE_LAST) by szText, or
 * deletes it when szText is NULL. A missing file is created holding szText
 * as its only line (or empty). Returns 1 when changed or created, 0 with
 * ERR_NOT_FOUND when no line matched (the file untouched), -1:
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN (also an existing file that cannot be
 * read, which is never overwritten, and a directory), ERR_FILE_STAT (read
 * error), ERR_FILE_WRITE, ERR_FILE_RENAME, ERR_FILE_FSTAT.
 */
VLIBC_API int VLIBCFileSetLine(const char *szPath, const char *szPattern, const char *szText,
                               int flags);

/*
 * Inserts szText as a line: before the first matching line (the last with
 * LINE_LAST), after it with LINE_AFTER; without a pattern at the start of the
 * file, or with LINE_AFTER at its end (appended in place). A line feed is
 * added first when the text goes after a last line that lacks one. A
 * missing file is created holding szText as its only line, whatever the
 * pattern. Returns 1 when added, 0 with ERR_NOT_FOUND when no line matched,
 * -1 with the codes of VLIBCFileSetLine.
 */
VLIBC_API int VLIBCFileAddLine(const char *szPath, const char *szPattern, const char *szText,
                               int flags);

/*
 * Appends the content of szPath to *ppList in pieces of at most 1023
 * characters, each ending at a line feed (kept) or at the piece limit.
 * A piece is stored as a C string (it ends at a NUL byte). Returns 0, or -1:
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN, ERR_FILE_WRITE (read error), a list
 * failure.
 */
VLIBC_API int VLIBCFileReadLines(const char *szPath, PVLIBSZLIST *ppList);

/*
 * Appends the names of the entries of directory szDir ("." and ".." and
 * entries whose status cannot be read skipped; symbolic links followed) to
 * *ppList in directory order: directories (LINE_ENUM_DIR), regular files
 * (LINE_ENUM_FILE), or both when neither bit is set; with szPattern only
 * names that VLIBCFileLineMatch(name, szPattern, flags) accepts. Returns the
 * list's item count afterwards, or -1: ERR_BAD_PARAMETER, ERR_FILE_OPEN, a
 * list failure.
 */
VLIBC_API int VLIBCFileEnumDir(const char *szDir, const char *szPattern, PVLIBSZLIST *ppList,
                               int flags);

VLIBC_END_DECLS

#endif
