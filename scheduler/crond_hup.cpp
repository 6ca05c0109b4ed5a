// The hang-up signal that makes the cron daemon read /etc/crontab again.
#include <vlibc/file_util.h>

#include "corelib/internal/shell_run.h"
#include "scheduler/internal/crond.h"

namespace vexa::sched {

bool hup_crond() {
  if (!VLIBCFileIsRegular(kCrondPidFile)) return true;
  return shell_run("/bin/kill -HUP `/bin/cat /var/run/crond.pid` > /dev/null 2>&1").ok();
}

}  // namespace vexa::sched
