// The web server's intermediate certificate moves into the certificate folder.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vlibc/file_util.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"

namespace {

// Old certificate path; once it is gone, every later run returns at the first check.
constexpr const char *kOld = "/usr/vexa/apache/conf/server-ca.crt";
constexpr const char *kDir = "/usr/vexa/etc/ssl/ssl.intercrt";
constexpr const char *kNew = "/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt";

// Runs one shell command; on failure it logs the command with errno and returns false, so each
// caller only has to return -1.
bool run(const char *cmd) {
  if (vexa::shell_run(cmd).ok()) return true;
  VEXA_LOG("%s failed.(errno:%d/%s)", cmd, errno, std::strerror(errno));
  return false;
}

}  // namespace

int UpdateSSLInterCert(void) {
  // With no old certificate there is nothing to move, so 0 is returned.
  if (!VLIBCFileIsRegular(kOld)) return 0;
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "/bin/mkdir -p %s", kDir);
  if (!run(cmd)) return -1;
  // The copy comes before the removal, so a failed copy leaves the certificate where it was and
  // returns -1.
  std::snprintf(cmd, sizeof cmd, "/bin/cp %s '%s'", kOld, kNew);
  if (!run(cmd)) return -1;
  // The result of rm is ignored because the certificate is already in place; an old file that
  // stays behind is copied again on the next run.
  std::snprintf(cmd, sizeof cmd, "/bin/rm %s", kOld);
  (void)vexa::shell_run(cmd);
  return 0;
}
