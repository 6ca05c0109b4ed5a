// Runs the plugins of a handle for one phase, in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <vlibc/file_util.h>
#include <vlibc/plugin.h>
#include <vlibc/proc.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/proc_child.h"

namespace {

constexpr const char *kPluginPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/vexa/sbin:/usr/vexa/bin:/usr/local/sbin:/usr/local/bin";
constexpr unsigned long kPluginSecTimeout = 2;

// The environment of the plugins: PATH and the handle's variables, nothing else.
bool prepare_environment(const VLIBSZHASH *args) {
  if (::clearenv() != 0 || ::setenv("PATH", kPluginPath, 1) != 0) return false;
  PVLIBSZLIST keys = VLIBCSzListAlloc(1024);
  if (!keys) return false;
  bool ok = VLIBCSzHashEnumKey(args, &keys) >= 0;
  for (int i = 0; ok && i < keys->nItem; ++i) {
    const char *key = VLIBCSzListGet(keys, i);
    const char *value = VLIBCSzHashGetValue(args, key);
    ok = key && value && ::setenv(key, value, 1) == 0;
  }
  VLIBCSzListFree(keys);
  return ok;
}

// Body of the child: never returns.
[[noreturn]] void run_plugins(int phase, const VLIBC_PLUGIN &plugin) {
  if (!prepare_environment(plugin.args)) ::_exit(1);
  const char *arg = phase == PLUGIN_PHASE_PRE ? "--pre" : "--post";
  const int count = plugin.plugins ? plugin.plugins->nItem : 0;
  for (int i = 0; i < count; ++i) {
    const char *path = VLIBCSzListGet(plugin.plugins, i);
    if (!path || !VLIBCFileIsRegular(path) ||
        VLIBCProcTimedExecWithEnv(kPluginSecTimeout, path, arg, nullptr) < 0) {
      VEXA_LOG_STATE("Fail to execute service plugin script (%s %d) ", path ? path : "", phase);
    }
  }
  ::_exit(0);
}

}  // namespace

extern "C" int VLIBCPluginAction(int phase, PVLIBC_PLUGIN pPlugin) {
  const int entry_code = VLIBCErrGet();
  if (!pPlugin || (phase != PLUGIN_PHASE_PRE && phase != PLUGIN_PHASE_POST)) {
    VEXA_ERR(ERR_BAD_PARAMETER);
  } else if (!pPlugin->initialized) {
    VEXA_ERR(entry_code);
    return 0;
  } else {
    const pid_t pid = VLIBCProcFork();
    if (pid == 0) run_plugins(phase, *pPlugin);
    if (pid < 0) {
      VEXA_ERR(ERR_FORK);
    } else {
      int status = 0;
      (void)vexa::Child(pid).wait(&status);
      // A runner child ended by a signal has not run its plugins: a failure.
      if (!WIFSIGNALED(status) && WEXITSTATUS(status) == 0) {
        VEXA_ERR(entry_code);
        return 0;
      }
      VEXA_ERR(ERR_GENERAL);
    }
  }
  VEXA_LOG_STATE("Plugin action Failed ");
  VEXA_ERR(entry_code);
  return -1;
}
