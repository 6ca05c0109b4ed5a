// "max protocol" out of [global] of both file-sharing configurations.
#include <initializer_list>
#include <cerrno>
#include <cstring>

#include <vlibc/hash.h>
#include <vlibc/section.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

namespace {

constexpr const char *kKey = "max protocol";
constexpr const char *kGlobal = "global";

// Reads [global] into a hash, drops the key and writes the section back. A section without the key
// is left untouched and counts as success. Allocation, read, removal or write failures return -1.
int remove_max_protocol(const char *file) {
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_LOG_STATE("Failed to alloc hash, (%s)", std::strerror(errno));
    return -1;
  }
  // A result of 0 is treated as failure here, just like an error.
  if (VLIBCFileGetSection(file, kGlobal, hash.address()) <= 0) {
    VEXA_LOG_STATE("VLIBCFileGetSection(%s, %s) fail (%s)", file, kGlobal, std::strerror(errno));
    return -1;
  }
  if (!VLIBCSzHashGetValue(hash.get(), kKey)) return 0;
  if (!VLIBCSzHashRemoveKey(hash.get(), kKey)) {
    VEXA_LOG_STATE("VLIBCSzHashRemoveKey(%s) of %s fail", kKey, file);
    return -1;
  }
  // The same name is passed as the old and the new section name, and each entry is written as a
  // tab-indented key=value line.
  if (VLIBCFileSetSection(file, kGlobal, kGlobal, hash.get(), "\t%s=%s\n") != 1) {
    VEXA_LOG_STATE("VLIBCFileSetSection(%s, %s) fail", file, kGlobal);
    return -1;
  }
  return 0;
}

}  // namespace

int MigrateRemoveSmbMaxProtocol(void) {
  int result = 0;
  // Both files are handled even when the first one fails, and any failure makes the overall result
  // -1.
  for (const char *file : {UPDT_SMB_CONF_DEFAULT, UPDT_SMB_CONF}) {
    if (remove_max_protocol(file) < 0) result = -1;
  }
  return result;
}
