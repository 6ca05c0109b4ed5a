// Backup schedules move from the crontab into scheduler tasks.
#include <cstdio>
#include <cstring>

#include <vlibc/list.h>
#include <vlibc/section.h>

#include "appliance/lunbkp.h"
#include "confupgrade/schedules/backup_files.h"
#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

// Kind 4 (network) when the LUN task names a server, else 3; -1 unknown.
int lun_kind(const char *task) {
  VEXA_LUNBKP_TASK t;
  std::memset(&t, 0, sizeof t);
  if (VEXAIscsiLunBkpTaskConfigGet(task, &t) <= 0) {
    VEXA_LOG("Failed to get task config, task = %s", task);
    return -1;
  }
  explicit_bzero(t.server_passwd, sizeof t.server_passwd);
  return t.bkp_ip[0] || t.bkp_server[0] ? UPDT_BKP_LUN_NET : UPDT_BKP_LUN_LOCAL;
}

}  // namespace

int UpdateBackupCrontabSched(void) {
  for (const auto &f : kBackupFiles) {
    ListOwner sections(VLIBCSzListAlloc(1024));
    if (!sections) return -1;
    if (VLIBCFileEnumSection(f.file, sections.address()) <= 0) continue;
    for (int i = 0; i < sections.get()->nItem; ++i) {
      const char *section = VLIBCSzListGet(sections.get(), i);
      if (!is_plain_task_name(section)) {
        // Its command line could not be written without the shell reading
        // part of the name as code; the crontab line stays as it is.
        VEXA_LOG("Skip backup task with shell characters in its name in %s", f.file);
        continue;
      }
      int kind = f.kind;
      if (kind == UPDT_BKP_LUN_LOCAL && (kind = lun_kind(section)) < 0) continue;
      char cmd[1024];
      std::snprintf(cmd, sizeof cmd, f.pattern, f.program, section);
      (void)MoveBackupCrontabToTask(cmd, f.file, section, kind);
    }
  }
  return 0;
}
