// The database-vacuum and HTML-log-cleanup lines leave the crontab.
//
// Each filter runs grep through the shell into a new file beside the crontab
// (created exclusively with a unique name, never in the world-writable /tmp,
// and given the crontab's permission bits) and moves it over the crontab
// with mv. The move happens only when grep read the whole crontab (exit
// status 0, or 1 when every line was filtered out); a read error keeps the
// crontab as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/shell_run.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/shell_quote.h"

namespace {

struct Filter {
  const char *pattern;        // grep pattern, as written between single quotes
  const char *grep_failed;    // message when the filter did not run
  const char *move_failed;    // message when the move did not run
};

void filter_crontab(const Filter &f) {
  char tmp[] = UPDT_CRONTAB ".XXXXXX";
  vexa::UniqueFd fd(::mkostemp(tmp, O_CLOEXEC));
  if (!fd) {
    VEXA_LOG("%s", f.grep_failed);
    return;
  }
  struct stat st {};
  (void)::fchmod(fd.get(), ::stat(UPDT_CRONTAB, &st) == 0 ? (st.st_mode & 07777) : 0644);
  fd.reset();
  const std::string quoted = vexa::shell_quote(tmp);
  const std::string grep = std::string("grep -v '") + f.pattern + "' " UPDT_CRONTAB " > " + quoted;
  const vexa::ShellRun r = vexa::shell_run(grep.c_str());
  if (!r.started || r.signal != 0 || r.exit_code > 1) {
    VEXA_LOG("%s", f.grep_failed);
    (void)::unlink(tmp);
    return;
  }
  const std::string mv = "mv -f " + quoted + " " UPDT_CRONTAB;
  if (!vexa::shell_run(mv.c_str()).ok()) {
    VEXA_LOG("%s", f.move_failed);
    (void)::unlink(tmp);
  }
}

}  // namespace

int UpdateCrondConf(void) {
  static constexpr Filter kFilters[] = {
      {"vacuumdb", "Failed to remove vacuumdb from crontab.",
       "Failed to remove vacuumdb from crontab."},
      {"/bin/rm -f /var/log/\\*.html", "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.",
       "Failed to remove \"rm -f /var/log/*.html\" from crontab."},
  };
  for (const auto &f : kFilters) filter_crontab(f);
  VEXA_LOG("%s", "UpdateCrondConf");
  return 0;
}
