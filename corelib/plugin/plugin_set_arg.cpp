// Sets the environment variables handed to the plugins.
#include <cstdio>

#include <vlibc/plugin.h>

#include "corelib/internal/diag.h"

extern "C" int VLIBCPluginSetArg(PVLIBC_PLUGIN pPlugin, const char *szName, const char *szValue) {
  // An empty name is refused, but an empty value is accepted.
  if (!pPlugin || !pPlugin->args || !szName || !*szName || !szValue) return -1;
  const int entry_code = VLIBCErrGet();
  const int slot = VLIBCSzHashSetValue(&pPlugin->args, szName, szValue);
  if (VLIBCErrGet() != entry_code) VEXA_ERR(entry_code);
  // Any non-negative slot counts as success, and the caller's error code is restored either way.
  return slot < 0 ? -1 : 0;
}

extern "C" int VLIBCPluginSetArgInt(PVLIBC_PLUGIN pPlugin, const char *szName, int value) {
  if (!pPlugin || !szName) return -1;
  char text[1024];
  // 1024 bytes hold any int in decimal, so nothing is cut: -2147483648 needs 11 characters.
  std::snprintf(text, sizeof text, "%d", value);
  return VLIBCPluginSetArg(pPlugin, szName, text);
}
