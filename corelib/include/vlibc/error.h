/*
 * Error state and diagnostic logs.
 *
 * Every failing core-library operation records one process-wide error state
 * (code, source file, line) and never clears it on success. Codes are
 * multiples of 0x100, printed as "0x%04X"; their values are part of the
 * interface.
 */
#ifndef VLIBC_ERROR_H
#define VLIBC_ERROR_H

#include <vlibc/export.h>

#define ERR_BUFFER_TOO_SMALL   0x0100
#define ERR_OUT_OF_MEMORY      0x0200
#define ERR_LOCK_FAILED        0x0400
#define ERR_UNLOCK_FAILED      0x0500
#define ERR_FILE_OPEN          0x0900
#define ERR_FILE_STAT          0x0A00
#define ERR_FILE_WRITE         0x0B00
#define ERR_LOCK_DIR           0x0C00
#define ERR_BAD_PARAMETER      0x0D00
#define ERR_NOT_FOUND          0x2000
#define ERR_SECTION_NOT_FOUND  0x2200
#define ERR_FILE_FSTAT         0x2700
#define ERR_FILE_RENAME        0x2800
#define ERR_EXEC               0x2A00
#define ERR_TIMEOUT            0x2E00
#define ERR_BAD_FORMAT         0x4000
#define ERR_GENERAL            0x8000
#define ERR_SYSTEM_CALL        0x8100
#define ERR_FORK               0x9700

VLIBC_BEGIN_DECLS

/* The recorded code; 0 when nothing has been recorded. */
VLIBC_API int VLIBCErrGet(void);
/* The recorded source file (a literal, not copied); NULL when none. */
VLIBC_API const char *VLIBCErrGetFile(void);
/* The recorded line; 0 when no file is recorded. */
VLIBC_API int VLIBCErrGetLine(void);
/* Records the code and clears file and line. */
VLIBC_API void VLIBCErrSet(int code);
/* Records code, file and line at once. szFile must live for the whole process. */
VLIBC_API void VLIBCErrSetEx(int code, const char *szFile, int line);

/*
 * Appends szText (data, not a format) and a line feed to the file szPath,
 * creating it with mode 0666 less the umask. Returns 0, or -1 with
 * ERR_BAD_PARAMETER, ERR_FILE_OPEN or ERR_FILE_WRITE recorded.
 */
VLIBC_API int VLIBCErrLogSet(const char *szPath, const char *szText);
/* Empties (or creates empty) the file szPath. A NULL path does nothing. Records nothing. */
VLIBC_API void VLIBCErrLogClear(const char *szPath);

VLIBC_END_DECLS

#endif
