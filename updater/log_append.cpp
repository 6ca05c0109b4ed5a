// One time-stamped line of the update log.
#include <ctime>
#include <string>

#include <vlibc/error.h>

#include "updater/report.h"
#include "corelib/internal/diag.h"

extern "C" void UPDTLogAppend(const char *szText) {
  if (!szText || gblReportsOff) return;
  char stamp[64] = {};
  std::time_t now = std::time(nullptr);
  struct tm tmNow;
  if (::localtime_r(&now, &tmNow)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tmNow);
  // Best effort: an update never fails for its log.
  (void)VEXA_ENTRY(-1, [&] {
    std::string line;
    line.reserve(sizeof stamp + std::char_traits<char>::length(szText) + 1);
    line.append(stamp).append("\t").append(szText);
    return VLIBCErrLogSet(UPDT_LOG_FILE, line.c_str());
  });
}
