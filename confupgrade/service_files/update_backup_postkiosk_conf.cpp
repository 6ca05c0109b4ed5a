// Copies of the old mail-server files for the mail package.
#include <vlibc/proc.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"

// Always returns 0: a failed mkdir or copy is only logged, and every copy is still attempted.
int UpdateBackupPostkioskConf(void) {
  constexpr const char *kDir = "/usr/vexa/etc/packages/PostDepot/OldConf/";
  // mkdir -p also succeeds when the directory already exists, so a rerun logs nothing here.
  if (!vexa::shell_run("/bin/mkdir -p /usr/vexa/etc/packages/PostDepot/OldConf > /dev/null 2>&1").ok()) {
    VEXA_LOG("Failed to create %s", kDir);
  }
  static constexpr struct {
    const char *path;
    const char *name;
  } kFiles[] = {
      {"/usr/vexa/postkiosk/etc/aliases", "aliases"},
      {"/usr/vexa/postkiosk/etc/main.cf", "main.cf"},
      {"/usr/vexa/postkiosk/etc/master.cf", "master.cf"},
      {"/usr/vexa/postkiosk/etc/dovecot.conf", "dovecot.conf"},
  };
  for (const auto &f : kFiles) {
    // kDir ends in a slash, so cp puts each file into that directory under its own name. A rerun
    // overwrites the earlier copies.
    if (VLIBCExec("/bin/cp", f.path, kDir) < 0) VEXA_LOG("backup %s failed.", f.name);
  }
  return 0;
}
