/*
 * The files through which an update run reports to its caller.
 *
 * All writers are best effort: callers ignore their results, and a failed
 * report never changes the outcome of an update.
 */
#ifndef UPDATER_REPORT_H
#define UPDATER_REPORT_H

#include <vlibc/export.h>

#define UPDT_PROGRESS_FILE "/tmp/update.progress"
#define UPDT_MESSAGE_FILE "/tmp/update.message"
#define UPDT_LOG_FILE "/var/log/vexaupdate.log"
/* The update log is emptied at start-up once it is larger than this. */
#define UPDT_LOG_MAX_SIZE 10000

/* Results of UPDTFileWriteLocked. */
#define UPDT_WRITE_OK 0
#define UPDT_WRITE_OPEN (-1)
#define UPDT_WRITE_LOCK (-2)
#define UPDT_WRITE_FAIL (-3)

VLIBC_BEGIN_DECLS

/* Nonzero: the progress file, the message file and the update log are left
 * alone by every writer below (they write nothing and report success). Set
 * by programs that run the analysis only to show what an update would do. */
extern int gblReportsOff;

/*
 * Writes szText at the start of szPath under an exclusive flock, without
 * truncating the file (bytes beyond the text stay) and without a newline.
 * The file is created when missing. With blWait a refused lock is retried 20
 * times, 337 microseconds apart. Returns UPDT_WRITE_OK, UPDT_WRITE_OPEN (the
 * file can neither be opened nor created), UPDT_WRITE_LOCK (lock refused) or
 * UPDT_WRITE_FAIL (the write failed).
 */
int UPDTFileWriteLocked(const char *szPath, const char *szText, int blWait);

/* Writes the report "%c:%d:      " to the progress file; result of UPDTFileWriteLocked. */
int UPDTProgressWrite(char chStage, int value);

/* Empties the update log when it is larger than UPDT_LOG_MAX_SIZE bytes. */
void UPDTLogReset(void);

/* Appends "<local time>\t<szText>" and a newline to the update log, synced.
 * A NULL text writes nothing. */
void UPDTLogAppend(const char *szText);

/* Sets the one extra message (key "extramsg") of the message file, replacing
 * an earlier one; the result of VLIBCFileSetKeyValue, ignored by callers. */
int UPDTMessageSet(const char *szText);

VLIBC_END_DECLS

#endif
