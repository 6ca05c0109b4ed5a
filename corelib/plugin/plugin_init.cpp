// Finds the plugin programs of an event that suit the calling module.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <vlibc/file_util.h>
#include <vlibc/keyvalue.h>
#include <vlibc/line.h>
#include <vlibc/plugin.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/file.h"
#include "corelib/internal/list_owner.h"
#include "corelib/internal/shell_quote.h"

namespace {

struct Module {
  std::string_view name;
  int major;
  int minor;
};

// The modules that may run plugins and the interface version their plugins
// must match.
constexpr Module kModules[] = {
    {"share", 2, 0}, {"user", 1, 0},           {"service", 1, 0}, {"net", 1, 0},
    {"group", 1, 0}, {"task_scheduler", 1, 0}, {"dirsvs", 1, 0},
};

constexpr const char *kPluginDirs[] = {"/usr/libexec/%s", "/usr/local/libexec/%s"};

const Module *find_module(std::string_view name) {
  for (const auto &m : kModules) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Asks the plugin for its interface version; true when it suits the module.
bool is_compatible(const char *path, const Module &module) {
  const std::string cmd = vexa::shell_quote(path) + " --sdk-mod-ver";
  vexa::UniqueFile pipe = vexa::UniqueFile::pipe(::popen(cmd.c_str(), "re"));
  if (!pipe) return false;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, pipe.get()) != nullptr;
  (void)pipe.close();
  if (!got) return false;
  (void)VLIBCStrTrimSpace(line, nullptr);
  int major = 0;
  int minor = 0;
  if (std::sscanf(line, "%d.%d", &major, &minor) != 2) return false;
  return major == module.major && minor <= module.minor;
}

// Appends the compatible plugins of one directory to the handle's list.
// False (logged) when the directory cannot be listed or the list not grown.
bool collect(const char *dir, const Module &module, PVLIBC_PLUGIN plugin) {
  // freed however the loop ends (an allocation may throw)
  vexa::ListOwner names(VLIBCSzListAlloc(1024));
  if (!names) return false;
  bool ok = VLIBCFileEnumDir(dir, nullptr, names.address(), LINE_ENUM_FILE) >= 0;
  if (!ok) VEXA_LOG_STATE("Plugin file enum fail!:%s", dir);
  for (int i = 0; ok && i < names->nItem; ++i) {
    const std::string path = std::string(dir) + "/" + VLIBCSzListGet(names.get(), i);
    if (!VLIBCFileIsRegular(path.c_str()) || !is_compatible(path.c_str(), module)) continue;
    ok = VLIBCSzListPush(&plugin->plugins, path.c_str()) >= 0;
  }
  return ok;
}

}  // namespace

namespace {

int plugin_init(const char *szModule, const char *szEvent, PVLIBC_PLUGIN pPlugin) {
  const int entry_code = VLIBCErrGet();
  const Module *module = nullptr;
  if (!pPlugin) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    goto fail;
  }
  *pPlugin = VLIBC_PLUGIN{0, nullptr, nullptr};
  if (!szModule || !szEvent) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    goto fail;
  }
  pPlugin->plugins = VLIBCSzListAlloc(1024);
  pPlugin->args = VLIBCSzHashAlloc(1024);
  if (!pPlugin->plugins || !pPlugin->args) goto fail;
  module = find_module(szModule);
  if (!module) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    goto fail;
  }
  for (const char *format : kPluginDirs) {
    char dir[4096];
    std::snprintf(dir, sizeof dir, format, szEvent);
    if (!VLIBCFileCheckDir(dir)) continue;
    if (!collect(dir, *module, pPlugin)) goto fail;
  }
  pPlugin->initialized = 1;
  if (VLIBCErrGet() != entry_code) VEXA_ERR(entry_code);
  return 0;

fail:
  VEXA_LOG_STATE("Plugin init Failed (module %s envent %s) ", szModule ? szModule : "(null)",
                 szEvent ? szEvent : "(null)");
  if (VLIBCErrGet() != entry_code) VEXA_ERR(entry_code);
  return -1;
}

}  // namespace

extern "C" int VLIBCPluginInit(const char *szModule, const char *szEvent, PVLIBC_PLUGIN pPlugin) {
  const int entry_code = VLIBCErrGet();
  const int r = VEXA_ENTRY(-1, [&] { return plugin_init(szModule, szEvent, pPlugin); });
  if (VLIBCErrGet() != entry_code) {
    // Out of memory inside: a failure like the others, logged, and the
    // caller's error code left as it was (as by every plugin operation).
    VEXA_LOG_STATE("Plugin init Failed (module %s envent %s) ", szModule ? szModule : "(null)",
                   szEvent ? szEvent : "(null)");
    VEXA_ERR(entry_code);
  }
  return r;
}
