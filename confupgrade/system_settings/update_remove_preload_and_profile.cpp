// The library preload list goes; the shell profiles are reset.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <vlibc/error.h>
#include <vlibc/proc.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace {
constexpr const char *kPreload = "/etc/ld.so.preload";
constexpr const char *kProfileDefault = "/etc.defaults/profile";
constexpr const char *kProfile = "/etc/profile";
constexpr const char *kAdminProfile = "/var/services/homes/admin/.profile";
// Copies the defaults over the profile through a temporary file beside it,
// as "cp -f" would: an existing profile keeps its owner and mode, a new one
// gets the mode of the defaults less the umask.
bool copy_profile() {
  vexa::SourceFile from;
  if (from.open(kProfileDefault) != vexa::SourceFile::Open::kOk || !from.read_all(ERR_FILE_OPEN)) return false;
  struct stat st = from.stat();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  st.st_mode &= ~mask;
  st.st_uid = ::geteuid();
  st.st_gid = ::getegid();
  vexa::SourceFile to;
  if (to.open(kProfile) == vexa::SourceFile::Open::kOk) st = to.stat();
  to.close();
  vexa::Rewrite rw;
  return rw.create(kProfile, st) && rw.write(from.text()) && rw.commit();
}

}  // namespace

int UpdateRemovePreloadAndProfile(void) {
  if (VLIBCExec("/bin/rm", "-f", kPreload) < 0) VEXA_LOG("Fail to remove [%s]", kPreload);
  if (!copy_profile()) {
    VEXA_LOG("Fail to cp [%s] to [%s]", kProfileDefault, kProfile);
  }
  if (VLIBCExec("/bin/rm", "-f", kAdminProfile) < 0) VEXA_LOG("Fail to remove [%s]", kAdminProfile);
  return 0;
}
