// Releases what a plugin handle holds.
#include <vlibc/plugin.h>

#include "corelib/internal/diag.h"

extern "C" int VLIBCPluginExit(PVLIBC_PLUGIN pPlugin) {
  if (!pPlugin) return -1;
  const int entry_code = VLIBCErrGet();
  // Both are freed and nulled and initialized is cleared, so a later VLIBCPluginAction on this
  // handle returns 0 without forking.
  VLIBCSzListFree(pPlugin->plugins);
  VLIBCSzHashFree(pPlugin->args);
  pPlugin->plugins = nullptr;
  pPlugin->args = nullptr;
  pPlugin->initialized = 0;
  if (VLIBCErrGet() != entry_code) VEXA_ERR(entry_code);
  return 0;
}
