// Sites of the web server's alternate ports inherit the rewrite rules.
#include <sys/stat.h>

#include <vlibc/proc.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"

namespace {
constexpr const char *kAvailable = "/usr/vexa/etc/sites-available";
constexpr const char *kEnabled = "/usr/vexa/etc/sites-enabled";

bool exists(const char *path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}
}  // namespace

int UpdateApacheAltPortConf(void) try {
  if (!exists(kAvailable) && !exists(kEnabled)) return 0;
  // sed turns the two characters backslash and n into a line break: a line
  // "RewriteOptions Inherit" follows every "RewriteEngine on".
  char *const argv[] = {
      const_cast<char *>("/bin/busybox"), const_cast<char *>("find"),
      const_cast<char *>(kAvailable),     const_cast<char *>(kEnabled),
      const_cast<char *>("-type"),        const_cast<char *>("f"),
      const_cast<char *>("-name"),        const_cast<char *>("*.alt_port*"),
      const_cast<char *>("-exec"),        const_cast<char *>("sed"),
      const_cast<char *>("-i"),
      const_cast<char *>("s/RewriteEngine on/RewriteEngine on\\nRewriteOptions Inherit/g"),
      const_cast<char *>("{}"),           const_cast<char *>(";"),
      nullptr};
  if (VLIBCExecv("/bin/busybox", argv, 1) != 0) VEXA_LOG("Fail to UpdateApacheAltPortConf");
  return 0;
} VEXA_ENTRY_CATCH(-1)
