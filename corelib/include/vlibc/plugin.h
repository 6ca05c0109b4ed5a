/*
 * Plugin runner: lets add-on packages react to a change. Every plugin
 * program registered for an event (the regular files of "/usr/libexec/<event>"
 * and "/usr/local/libexec/<event>") whose interface version suits the calling
 * module is run once per phase, with the phase ("--pre" or "--post") as its
 * only argument and the handle's variables as its whole environment (plus a
 * fixed PATH), each for at most 2 seconds.
 *
 * Calling order: VLIBCPluginInit, VLIBCPluginSetArg / VLIBCPluginSetArgInt,
 * VLIBCPluginAction(PLUGIN_PHASE_PRE), the caller's work, more variables,
 * VLIBCPluginAction(PLUGIN_PHASE_POST), VLIBCPluginExit. Every operation
 * leaves the error code that was recorded when it was called; reasons of
 * failures go to the system log only. A plugin never decides the caller's
 * outcome.
 */
#ifndef VLIBC_PLUGIN_H
#define VLIBC_PLUGIN_H

#include <vlibc/export.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>

#define PLUGIN_PHASE_PRE   4
#define PLUGIN_PHASE_POST  5

/* Plugin handle, owned by the caller (usually on its stack). */
typedef struct _tag_VLIBC_PLUGIN {
  int initialized;       /* 1 after a successful VLIBCPluginInit */
  PVLIBSZLIST plugins;   /* full paths of the compatible plugin programs, in the order found */
  PVLIBSZHASH args;      /* environment variables to pass: name to value */
} VLIBC_PLUGIN, *PVLIBC_PLUGIN;

VLIBC_BEGIN_DECLS

/*
 * Finds the plugins of szEvent that are compatible with szModule ("share",
 * "user", "service", "net", "group", "task_scheduler", "dirsvs"): each
 * candidate is asked "--sdk-mod-ver" and must answer "<major>.<minor>" with
 * the module's major number and a minor number not above the module's.
 * Returns 0 (also when none is found), or -1 (logged) for a missing argument,
 * an unknown module or a failed allocation or listing; what was allocated
 * stays in the handle for VLIBCPluginExit.
 */
VLIBC_API int VLIBCPluginInit(const char *szModule, const char *szEvent, PVLIBC_PLUGIN pPlugin);

/* Sets the variable szName (non-empty) to szValue, replacing an earlier value. 0, or -1. */
VLIBC_API int VLIBCPluginSetArg(PVLIBC_PLUGIN pPlugin, const char *szName, const char *szValue);

/* VLIBCPluginSetArg with the number formatted as "%d". */
VLIBC_API int VLIBCPluginSetArgInt(PVLIBC_PLUGIN pPlugin, const char *szName, int value);

/*
 * Runs the handle's plugins for phase PLUGIN_PHASE_PRE or PLUGIN_PHASE_POST,
 * one after the other in one child process, and waits for them. A plugin
 * that fails, hangs (stopped at 2 seconds) or has disappeared is logged and
 * skipped. Returns 0 (also for a handle whose initialisation failed: nothing
 * runs), or -1 (logged) for a bad argument, a failed fork or a child that
 * could not prepare the environment.
 */
VLIBC_API int VLIBCPluginAction(int phase, PVLIBC_PLUGIN pPlugin);

/* Frees what the handle holds. 0, or -1 for a missing handle. */
VLIBC_API int VLIBCPluginExit(PVLIBC_PLUGIN pPlugin);

VLIBC_END_DECLS

#endif
