// Access restrictions of the time daemon.
#include <cerrno>
#include <cstring>

#include "confupgrade/system_settings.h"
#include "corelib/internal/diag.h"

int UpdateNtpRestrict(void) {
  // Each entry pairs a text to search for with the whole line that replaces the first line
  // containing it, or that is appended when no line contains it. The first entry only makes sure
  // its line exists.
  static constexpr struct {
    const char *old_text;
    const char *new_line;
  } kLines[] = {
      {"disable monitor", "disable monitor"},
      {"restrict default noquery notrust nomodify",
       "restrict default kod nomodify notrap nopeer noquery"},
      {"restrict -6 default noquery notrust nomodify",
       "restrict -6 default kod nomodify notrap nopeer noquery"},
  };
  for (const auto &l : kLines) {
    if (ReplaceOrAddLine(UPDT_NTP_CONF, l.old_text, l.new_line) < 0) {
      VEXA_LOG_STATE("failed to update %s [%s]", UPDT_NTP_CONF, std::strerror(errno));
      // The first failure skips the remaining entries, yet 0 is returned either way.
      break;
    }
  }
  return 0;
}
