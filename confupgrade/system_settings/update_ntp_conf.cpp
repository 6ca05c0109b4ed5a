// The time daemon's configuration and the crontab lose what ntpd replaced:
// the ntpdate crontab line, the log, fudge and drift lines, every server but
// the preferred one, and the pool include.
#include <initializer_list>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <vexasched/schedule.h>
#include <vexasettings/zone.h>
#include <vlibc/file_util.h>
#include <vlibc/line.h>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

namespace {

constexpr int kLine = 128;  // a line of at most 127 characters

// The preferred-server line, or empty when the file could not be read.
void preferred_server(char (&p)[kLine]) {
  const int r = VLIBCFileGetLine(UPDT_NTP_CONF, "prefer", p, kLine, 0);
  if (r > 0) return;
  p[0] = '\0';
  if (r < 0) {
    VEXA_LOG_STATE("Failed to get prefer line in /etc/ntp.conf.");
    return;
  }
  char server[kLine] = {};
  const int s = VLIBCFileGetLine(UPDT_NTP_CONF, "server", server, sizeof server, 0);
  if (s > 0) {
    // Cut to the line size, as the system's fixed buffer does.
    const std::string line = std::string(server) + " prefer";
    std::snprintf(p, kLine, "%s", line.c_str());
  } else if (s == 0) {
    std::snprintf(p, kLine, "%s", "server 127.127.1.0 prefer");
  } else {
    VEXA_LOG_STATE("Failed to get server line in /etc/ntp.conf.");
  }
}

}  // namespace

int UpdateNtpConf(void) try {
  if (VEXAScheduleUpdateCrontab("/usr/sbin/ntpdate", nullptr, 0) < 0) {
    VEXA_LOG_STATE("Failed to remove ntpdate in /etc/crontab.");
  }
  if (!VLIBCFileIsRegular(UPDT_NTP_CONF)) return 0;
  for (const char *keyword : {"logfile", "fudge", "driftfile"}) {
    if (VEXATimeUpdateConf(keyword, nullptr) < 0) {
      VEXA_LOG_STATE("Failed to remove %s in /etc/ntp.conf.", keyword);
    }
  }
  char prefer[kLine] = {};
  preferred_server(prefer);
  // Without the preferred line the servers stay: removing them would leave
  // the daemon without any.
  if (prefer[0]) {
    int r;
    while ((r = VLIBCFileSetLine(UPDT_NTP_CONF, "server", nullptr, 0)) > 0) {
    }
    if (r < 0) VEXA_LOG_STATE("Failed to remove server line in /etc/ntp.conf.");
    if (VEXATimeUpdateConf("prefer", prefer) < 0) {
      VEXA_LOG_STATE("Failed to insert prefer server in /etc/ntp.conf.");
    }
  }
  if (VEXATimeUpdateConf("includefile " UPDT_NTP_POOL, nullptr) == 0) {
    (void)::unlink(UPDT_NTP_POOL);
  } else {
    VEXA_LOG("Failed to remove includefile " UPDT_NTP_POOL);
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
