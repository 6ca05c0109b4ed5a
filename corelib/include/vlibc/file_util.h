/*
 * Small file helpers: file and directory tests, creating empty files,
 * unique temporary files and names.
 */
#ifndef VLIBC_FILE_UTIL_H
#define VLIBC_FILE_UTIL_H

#include <stdio.h>

#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/* 1 when szPath names an existing regular file (symbolic links followed), else 0. */
VLIBC_API int VLIBCFileIsRegular(const char *szPath);

/*
 * Creates szPath empty unless it is a regular file already (an existing file
 * is left as it is, times included). Returns 0 when a regular file of that
 * path exists afterwards, else -1 (logged; ERR_BAD_PARAMETER recorded for a
 * NULL path only).
 */
VLIBC_API int VLIBCFileTouch(const char *szPath);

/* remove(3), rename(2), unlink(2): their result (0 or -1, errno set); no error state. */
VLIBC_API int VLIBCFileRemove(const char *szPath);
VLIBC_API int VLIBCFileRename(const char *szOldPath, const char *szNewPath);
VLIBC_API int VLIBCFileUnlink(const char *szPath);

/*
 * 1 when the absolute path szPath names a directory, else 0. A path that is
 * NULL, one character long or relative records ERR_BAD_PARAMETER (logged).
 */
VLIBC_API int VLIBCFileCheckDir(const char *szPath);

/*
 * Creates a unique file from szTemplate (ending in "XXXXXX", replaced in
 * place by the created name) and returns an output stream on it, or NULL
 * with ERR_BAD_PARAMETER or ERR_FILE_OPEN recorded (nothing left behind).
 */
VLIBC_API FILE *VLIBCFileTempfileOpen(char *szTemplate);

/*
 * Writes "<prefix><pid>-<n>" to szBuf, n counting the calls of this process
 * from 0. Returns 0, or -1 with ERR_BAD_PARAMETER recorded (missing argument,
 * negative size, or the name does not fit; the buffer is then cleared).
 */
VLIBC_API int VLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf);

VLIBC_END_DECLS

#endif
