// The database-vacuum and HTML-log-cleanup lines leave the crontab.
//
// Each filter drops the lines that contain its text (what "grep -v" with
// the pattern selects) and puts the rest in place through the rewrite
// protocol: a temporary file beside the crontab with its owner and mode,
// synced, renamed over it. A kill leaves the old crontab or the new one,
// never a scratch copy in /tmp, and no shell is needed. A crontab that
// cannot be read stays as it is (the filter's failure message).
#include <string_view>

#include <vlibc/error.h>

#include "confupgrade/service_files.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"

namespace {

struct Filter {
  const char *text;           // lines containing it go
  const char *read_failed;    // message when the crontab could not be read
  const char *write_failed;   // message when the new crontab could not be put in place
};

void filter_crontab(const Filter &f) {
  vexa::SourceFile src;
  if (src.open(UPDT_CRONTAB) != vexa::SourceFile::Open::kOk || !src.read_all(ERR_FILE_OPEN)) {
    VEXA_LOG("%s", f.read_failed);
    return;
  }
  vexa::Rewrite rw;
  if (!rw.create(UPDT_CRONTAB, src.stat())) {
    VEXA_LOG("%s", f.read_failed);
    return;
  }
  std::string_view text = src.text();
  bool ok = true;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.find(f.text) != std::string_view::npos) continue;
    // Every kept line ends with a line feed, as grep writes it.
    ok = ok && rw.write(line) && rw.write("\n");
  }
  if (!ok || !rw.commit()) VEXA_LOG("%s", f.write_failed);
}

}  // namespace

int UpdateCrondConf(void) try {
  static constexpr Filter kFilters[] = {
      {"vacuumdb", "Failed to remove vacuumdb from crontab.",
       "Failed to remove vacuumdb from crontab."},
      {"/bin/rm -f /var/log/*.html", "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.",
       "Failed to remove \"rm -f /var/log/*.html\" from crontab."},
  };
  for (const auto &f : kFilters) filter_crontab(f);
  VEXA_LOG("%s", "UpdateCrondConf");
  return 0;
} VEXA_ENTRY_CATCH(-1)
