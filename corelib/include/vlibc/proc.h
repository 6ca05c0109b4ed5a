/*
 * Process execution: running the appliance's tools as child processes,
 * forking and detaching, finding processes by name, signalling them,
 * process-identifier files and runs with a time limit.
 *
 * Result of a waited-for child: its exit code 0..255 when it exited
 * normally; -1 when creating or waiting for it failed or it was ended by a
 * signal. Only VLIBCPs, VLIBCProcIsRunning and VLIBCSystem go through a
 * shell. The process is expected to be single-threaded: these operations
 * change the SIGCHLD action for their duration and must not be called from
 * a signal handler.
 */
#ifndef VLIBC_PROC_H
#define VLIBC_PROC_H

#include <stddef.h>
#include <sys/types.h>

#include <vlibc/export.h>

/* In C++ the trailing arguments of VLIBCExec may be left out. */
#ifdef __cplusplus
#define VLIBC_PROC_OPTARG = NULL
#else
#define VLIBC_PROC_OPTARG
#endif

VLIBC_BEGIN_DECLS

/*
 * Runs the program szProg (a path, no PATH search) with up to four
 * arguments; the list ends at the first NULL. The child has its standard
 * streams on /dev/null, no lock files of the caller, a new session, "/" as
 * working directory and an environment holding only the caller's PATH.
 * Returns the exit code 0..255 (255 when the program could not be started),
 * 0 when the child was reaped by the system (SIGCHLD ignored), or -1 with
 * ERR_EXEC when the fork or the wait failed or the child ended by a signal.
 */
VLIBC_API int VLIBCExec(const char *szProg, const char *szArg1 VLIBC_PROC_OPTARG,
                        const char *szArg2 VLIBC_PROC_OPTARG,
                        const char *szArg3 VLIBC_PROC_OPTARG,
                        const char *szArg4 VLIBC_PROC_OPTARG);

/*
 * Runs szProg with the NULL-terminated vector argv (argv[0] is the program's
 * name), standard streams on /dev/null; environment, session, working
 * directory and open files stay as they are. With blWait the result is the
 * exit code 0..255, or -1 when the wait failed or the child ended by a signal
 * (a program that cannot be executed aborts its child: -1). Without blWait the
 * result is 0 as soon as the child exists. -1 when the fork failed. Records
 * no error state.
 */
VLIBC_API int VLIBCExecv(const char *szProg, char *const argv[], int blWait);

/* Runs szCmd through /bin/sh and returns the shell's raw wait status; 0 for NULL. */
VLIBC_API int VLIBCSystem(const char *szCmd);

/*
 * fork() whose child has its standard streams on /dev/null. Returns the
 * child's identifier in the parent, 0 in the child, -1 (logged, error state
 * unchanged) when the fork failed.
 */
VLIBC_API pid_t VLIBCProcFork(void);

/*
 * Starts a background task: returns 1 in the caller (after the short-lived
 * intermediate child has ended) and 0 in a grandchild that the system has
 * adopted, with its standard streams on /dev/null, one second later. -1 when
 * the first fork failed.
 */
VLIBC_API int VLIBCProcForkNoWaitChild(void);

/*
 * Finds the processes whose listing line (identifier and command line)
 * matches szName, a fixed process name (used as a grep pattern). Stores at
 * most cPids identifiers into pids and returns the number found (which may
 * exceed cPids), or -1 with ERR_FILE_STAT when the scratch file
 * "/tmp/tempVLIBCPs<pid>.XXXXXX" could not be made.
 */
VLIBC_API int VLIBCPs(const char *szName, int *pids, int cPids);

/* 1 when at least one process matches szName (VLIBCPs), else 0 (NULL: ERR_BAD_PARAMETER). */
VLIBC_API int VLIBCProcIsProcAlive(const char *szName);

/*
 * Signals every process matching szName: SIGKILL with blForce, else SIGTERM
 * and, 100 ms later, SIGKILL to those still listed. Returns the number
 * signalled in the first pass (at most 256), or -1 (NULL name:
 * ERR_BAD_PARAMETER; or a listing failed).
 */
VLIBC_API int VLIBCProcKill(const char *szName, int blForce);

/* 1 when the first listing line matching szName (grep lines left out) holds it, else 0. */
VLIBC_API int VLIBCProcIsRunning(const char *szName);

/* Writes the own process identifier as "%u\n" to szPath. 0, or -1. No error state. */
VLIBC_API int VLIBCProcPidFileWrite(const char *szPath);

/* The identifier in szPath ("%u"); 0 when it holds none; -1 when it cannot be opened. */
VLIBC_API int VLIBCProcPidFileRead(const char *szPath);

/*
 * Sends sig to the process named by the file szPath (0 only tests for it).
 * Returns 0, or -1 with ERR_BAD_PARAMETER (NULL path, negative signal),
 * ERR_FILE_OPEN (no identifier above 0 in the file) or ERR_SYSTEM_CALL
 * (kill failed).
 */
VLIBC_API int VLIBCProcSignalByPidFile(const char *szPath, int sig);

/* 1 when the process named by the file szPath exists, else 0. */
VLIBC_API int VLIBCProcIsAliveByPidFile(const char *szPath);

/*
 * Runs szfProg with the arguments that follow (up to a NULL; at most 30 are
 * passed) for at most ulSecTimeout seconds. The child has its standard
 * streams on /dev/null, no lock files of the caller, a new session and "/" as
 * working directory; it keeps the caller's environment. Returns the exit code
 * 0..255 (255 when the program could not be started); -1 with ERR_TIMEOUT
 * when the child was still running at the limit (it is sent SIGTERM and
 * SIGKILL and reaped); -1 with ERR_EXEC when the child could not be created or
 * ended by a signal; -1 with ERR_BAD_PARAMETER (logged) for a zero limit or a
 * missing or empty program path. Only one timed run can be in progress.
 */
VLIBC_API int VLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);

VLIBC_END_DECLS

#endif
