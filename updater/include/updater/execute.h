/*
 * Runs a shell command line for the update and its migrations.
 */
#ifndef UPDATER_EXECUTE_H
#define UPDATER_EXECUTE_H

#include <vlibc/export.h>

VLIBC_BEGIN_DECLS

/*
 * Runs szCmd through /bin/sh and waits for it. Returns 0 when the shell ran
 * and exited with status 0, else -1 with a line in the system log naming
 * the exit status (128 + the signal for a shell ended by a signal, -1 when
 * it could not be started). A NULL command returns -1 silently. Every text
 * substituted into szCmd must be shell-quoted.
 */
int UPDTExecute(const char *szCmd);

VLIBC_END_DECLS

#endif
