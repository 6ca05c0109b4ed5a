// The library preload list goes; the shell profiles are reset.
#include <vlibc/proc.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

namespace {
constexpr const char *kPreload = "/etc/ld.so.preload";
constexpr const char *kProfileDefault = "/etc.defaults/profile";
constexpr const char *kProfile = "/etc/profile";
constexpr const char *kAdminProfile = "/var/services/homes/admin/.profile";
}  // namespace

// Each step runs whatever the previous one did, and failures are only logged, so 0 is always
// returned.
int UpdateRemovePreloadAndProfile(void) {
  if (VLIBCExec("/bin/rm", "-f", kPreload) < 0) VEXA_LOG("Fail to remove [%s]", kPreload);
  // With -f, cp overwrites the existing profile with the defaults.
  if (VLIBCExec("/bin/cp", "-f", kProfileDefault, kProfile) < 0) {
    VEXA_LOG("Fail to cp [%s] to [%s]", kProfileDefault, kProfile);
  }
  // With -f, rm ignores a missing admin profile.
  if (VLIBCExec("/bin/rm", "-f", kAdminProfile) < 0) VEXA_LOG("Fail to remove [%s]", kAdminProfile);
  return 0;
}
