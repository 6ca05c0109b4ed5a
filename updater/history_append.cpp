// One line of the update history (updater/internal/history.h).
#include "updater/internal/history.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "corelib/internal/fd.h"
#include "corelib/internal/diag.h"

namespace updt {
namespace {

std::string field(const std::string &s) {
  std::string out;
  for (char c : s) out += (c == '\t' || c == '\n') ? ' ' : c;
  return out.empty() ? "-" : out;
}

}  // namespace

std::string time_stamp() {
  char stamp[32] = {};
  std::time_t now = std::time(nullptr);
  struct tm tmNow;
  if (::localtime_r(&now, &tmNow)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tmNow);
  return stamp;
}

void history_append(const std::string &when, const std::string &from, const std::string &to,
                    const char *outcome, int code, bool recovered) {
  // Best effort: a run never fails for its history.
  (void)VEXA_ENTRY(false, [&] {
    std::string line = field(when) + "\t" + field(from) + "\t" + field(to) + "\t" + outcome +
                       "\t" + (code < 0 ? std::string("-") : std::to_string(code)) + "\t" +
                       (recovered ? "recovered" : "-") + "\n";
    // One write of a whole line in append mode: lines of two runs never mix.
    vexa::UniqueFd fd(::open(UPDT_HISTORY_FILE,
                             O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return false;
    const bool written = ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    (void)::fsync(fd.get());
    return written;
  });
}

}  // namespace updt
