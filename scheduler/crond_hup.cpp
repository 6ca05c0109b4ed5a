// The hang-up signal that makes the cron daemon read /etc/crontab again.
#include <sys/wait.h>

#include <vlibc/file_util.h>
#include <vlibc/proc.h>

#include "scheduler/internal/crond.h"

namespace vexa::sched {

bool hup_crond() {
  if (!VLIBCFileIsRegular(kCrondPidFile)) return true;
  int status = VLIBCSystem("/bin/kill -HUP `/bin/cat /var/run/crond.pid` > /dev/null 2>&1");
  return status == 0;
}

}  // namespace vexa::sched
