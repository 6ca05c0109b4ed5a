// Applying a time zone: "/etc/localtime", "timezone", "/etc/TZ",
// "/etc/sysconfig/clock" and the kernel's time-zone offset.
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>

#include <ctime>
#include <string>
#include <string_view>

#include <vexasettings/zone.h>
#include <vlibc/keyvalue.h>
#include <vlibc/lock.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/replace_file.h"
#include "settings/internal/text_format.h"

using vexa::settings::format;

namespace {

// Log lines name the operation.
constexpr const char *kOp = "VEXAZoneSet";

// A zone name names a file below the zone directory: no ".." component
// and no absolute path may lead elsewhere.
bool zone_name_stays_inside(std::string_view zone) {
  if (zone.empty() || zone.front() == '/') return false;
  std::size_t start = 0;
  while (start <= zone.size()) {
    std::size_t end = zone.find('/', start);
    if (end == std::string_view::npos) end = zone.size();
    if (zone.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Copies the compiled zone file to "/etc/localtime" (replaced by rename, so
// a link there is replaced, never written through, and readers never see a
// partial file).
bool copy_zone_file(const char *zoneFile) {
  vexa::SourceFile src;
  if (src.open(zoneFile) != vexa::SourceFile::Open::kOk) return false;
  if (!src.read_all(ERR_FILE_STAT)) return false;
  return vexa::replace_file(SZF_LOCALTIME, src.text(), 0644);
}

int apply_zone(const char *szZone) {
  if (!szZone) {
    syslog(LOG_ERR, "%s(%d): szZone input null", kOp, __LINE__);
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  const std::string zoneFile = format("%s%s", SZD_ZONEINFO_TIMEZONE, szZone);
  struct stat st{};
  if (!zone_name_stays_inside(szZone) || ::stat(zoneFile.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    syslog(LOG_ERR, "%s(%d): stat [%s] failed", kOp, __LINE__, zoneFile.c_str());
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  // The clock file's flag comes from the zone in effect before this call.
  ::tzset();
  const int oldDaylight = daylight;

  if (!copy_zone_file(zoneFile.c_str())) {
    syslog(LOG_ERR, "%s(%d): copy [%s] to [%s] failed", kOp, __LINE__, zoneFile.c_str(),
           SZF_LOCALTIME);
    return -1;
  }
  if (VLIBCFileSetKeyValue("/etc/vexainfo.conf", "timezone", szZone, "%s=\"%s\"\n") != 1) {
    syslog(LOG_ERR, "%s(%d): set key value failed for timezone [%s]", kOp, __LINE__, szZone);
  }
  char shortZone[80] = {};
  if (VLIBCFileGetKeyValue(SZF_ZONEINFO_TZLIST, szZone, shortZone, sizeof shortZone, 0) > 0) {
    if (!vexa::replace_file(SZF_TZ, format("%s\n", shortZone), 0644)) {
      syslog(LOG_ERR, "%s(%d): fsync failed", kOp, __LINE__);
    }
  } else {
    syslog(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", kOp, __LINE__,
           szZone, SZF_ZONEINFO_TZLIST);
  }

  const char *clockFormat = oldDaylight == 1 ? "ZONE=Timezone/%s\nUTC=true\nARC=false\n"
                                             : "ZONE=Timezone/%s\nUTC=false\nARC=false\n";
  vexa::Rewrite rw;
  if (!rw.create(SZF_CLOCK, ::getuid(), ::getgid(), 0644)) {
    syslog(LOG_ERR, "%s(%d): fopen SZF_CLOCK_TMP failed", kOp, __LINE__);
    return -1;
  }
  if (!rw.write(format(clockFormat, szZone)) || !rw.commit()) {
    syslog(LOG_ERR, "%s(%d): fsync failed", kOp, __LINE__);
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }

  ::tzset();
  struct timezone tz{};
  tz.tz_minuteswest = static_cast<int>(timezone / 60);
  tz.tz_dsttime = 0;
  if (::settimeofday(nullptr, &tz) != 0) {
    syslog(LOG_ERR, "%s(%d): settimeofday failed: %m", kOp, __LINE__);
  }
  return 1;
}

}  // namespace

extern "C" int VEXAZoneSet(const char *szZone) {
  if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX_NB, 5) != 0) {
    syslog(LOG_ERR, "%s(%d): lock file failed", kOp, __LINE__);
    return -1;
  }
  const int r = VEXA_ENTRY(-1, [&] { return apply_zone(szZone); });
  (void)VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
  return r;
}
