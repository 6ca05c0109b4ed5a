/*
 * Sectioned configuration files.
 *
 * Layout: a header line "[name]" (first character "[", last character other
 * than white space "]") starts a section; lines before the first header
 * belong to no section. A header names section S when it is "[", S exactly
 * (case-sensitive), "]" and nothing but white space. Body entries are
 * "key=value" lines; the system writes them as "\t%s=%s\n" or
 * "\t%s=\"%s\"\n". On reading, the key is the text before the first "=" and
 * the value the rest of the line, both trimmed of blanks and one pair of
 * enclosing double quotes; lines without "=" or with an empty key are
 * ignored. Reading a body ends at the first line that begins with "[";
 * rewriting a body ends at the next real header.
 *
 * Lines are read as C strings: a NUL byte ends what the parser sees of a
 * line, but lines that a rewrite copies are copied byte for byte.
 *
 * A section in memory is a string hash (vlibc/hash.h); writing a hash emits
 * its pairs in slot order. Rewrites go through a temporary file beside the
 * target (owner and mode kept, synced, renamed over it), so a failure leaves
 * the file as it was. No locking inside: callers hold the resource's lock.
 */
#ifndef VLIBC_SECTION_H
#define VLIBC_SECTION_H

#include <stdio.h>

#include <vlibc/export.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>
#include <vlibc/str.h> /* VLIBCStrSepPair */

VLIBC_BEGIN_DECLS

/*
 * Appends the name of every header of szPath (the text between the first
 * "[" and the last "]" of the trimmed line) to *ppList. Returns the list's
 * item count afterwards (items held before included), or -1:
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN (missing file, directory), ERR_FILE_STAT
 * (read error), a list failure, or -- recording nothing -- a header line of
 * 1024 or more characters counting its line feed.
 */
VLIBC_API int VLIBCFileEnumSection(const char *szPath, PVLIBSZLIST *ppList);

/*
 * Reads the entries of the first section named szSection into *ppHash
 * (a later line of the same key wins). Returns the hash's entry count
 * afterwards (0 when the section is absent or empty), or -1:
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN, ERR_FILE_STAT, or a hash failure.
 * A body line that does not split leaves ERR_BAD_PARAMETER recorded even
 * though the call succeeds.
 */
VLIBC_API int VLIBCFileGetSection(const char *szPath, const char *szSection, PVLIBSZHASH *ppHash);

/*
 * Copies the value of szKey in section szSection into szValue (cut silently
 * to cbValue - 1 characters). Returns 0, or -1: ERR_BAD_PARAMETER (logged
 * argument check), the failure of reading the section, ERR_SECTION_NOT_FOUND
 * (section absent or without entries), ERR_NOT_FOUND (key absent).
 */
VLIBC_API int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                       char *szValue, int cbValue);

/*
 * Replaces every section named szSection by the header "[szNewName]" (or
 * the old name when szNewName is NULL) and the pairs of pHash written with
 * szFormat (NULL means "%s=%s\n"); comment lines ("#", ";") of the old body
 * are kept after the new entries. Returns 1 when replaced, 0 when no such
 * section (ERR_NOT_FOUND recorded, content unchanged), -1 on failure:
 * ERR_BAD_PARAMETER (also an unusable format), ERR_FILE_OPEN, ERR_FILE_STAT,
 * ERR_FILE_WRITE, ERR_FILE_RENAME, ERR_FILE_FSTAT. The hash is only read.
 */
VLIBC_API int VLIBCFileSetSection(const char *szPath, const char *szSection, const char *szNewName,
                                  const VLIBSZHASH *pHash, const char *szFormat);

/*
 * Sets szKey to szValue in the existing, non-empty section szSection; every
 * entry of the section is written again with szFormat (required here) in
 * slot order. Returns 0, or -1: ERR_BAD_PARAMETER (logged argument check);
 * a section that is absent or empty fails with the error state left as the
 * reading left it; otherwise the failure of VLIBCFileSetSection.
 */
VLIBC_API int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                       const char *szValue, const char *szFormat);

/*
 * Appends section szSection with the pairs of pHash to szPath (created when
 * missing), in place: a line feed first when the file does not end with one
 * (so a new or empty file starts with an empty line), then "[szSection]\n"
 * and the pairs. Returns 1 when appended, 0 when a header already names the
 * section (nothing changed), -1: ERR_BAD_PARAMETER (also an unusable
 * format, detected before anything is written), ERR_FILE_OPEN,
 * ERR_FILE_STAT, ERR_FILE_WRITE. After a failed write the file is cut back
 * to its old length.
 */
VLIBC_API int VLIBCFileAddSection(const char *szPath, const char *szSection, const VLIBSZHASH *pHash,
                                  const char *szFormat);

/*
 * Removes every section named szSection (its header and entries; its comment
 * lines stay). Returns 1 when removed, 0 when absent (ERR_NOT_FOUND), -1 on
 * failure (codes of VLIBCFileSetSection).
 */
VLIBC_API int VLIBCFileRemoveSection(const char *szPath, const char *szSection);

/*
 * The rewrite behind VLIBCFileSetSection (blWrite != 0: the section is
 * written from pHash with szFormat under szNewName or its own name) and
 * VLIBCFileRemoveSection (blWrite == 0). Results as those operations.
 */
VLIBC_API int VLIBCFileModifySection(const char *szPath, const char *szSection,
                                     const char *szNewName, const VLIBSZHASH *pHash,
                                     const char *szFormat, int blWrite);

/*
 * Stores every "key=value" line of szPath whose first character is not "#"
 * or ";" in *ppHash, whatever section it stands in. Returns the hash's entry
 * count afterwards, or -1: ERR_BAD_PARAMETER, ERR_FILE_OPEN, ERR_FILE_STAT,
 * or a hash failure.
 */
VLIBC_API int VLIBCFileGetPair(const char *szPath, PVLIBSZHASH *ppHash);

/*
 * Writes "[szSection]\n" (when szSection is given) and every pair of pHash
 * (when given) in slot order with szFormat (NULL means "%s=%s\n") to fp.
 * Returns 0, or -1: ERR_BAD_PARAMETER (no stream, unusable format; nothing
 * written), ERR_FILE_WRITE.
 */
VLIBC_API int VLIBCSzHash2File(FILE *fp, const char *szSection, const VLIBSZHASH *pHash,
                               const char *szFormat);

/*
 * Whether szFormat is a usable line format: "%s", then "=", then "%s", then
 * a line feed, in that order. NULL is usable (it means "%s=%s\n"). Returns 1
 * when usable, 0 with ERR_BAD_FORMAT recorded when not.
 */
VLIBC_API int VLIBCFileCheckFormat(const char *szFormat);

/*
 * Whether the cbLine bytes at szLine are the header of section szSection.
 * Returns 1 or 0; -1 with ERR_BAD_PARAMETER for a missing pointer or a
 * negative length.
 */
VLIBC_API int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection);

VLIBC_END_DECLS

#endif
