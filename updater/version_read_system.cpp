// Version record of an installed system, below a root directory.
#include <cstdio>
#include <cstring>

#include "corelib/internal/diag.h"
#include "updater/internal/updt_util.h"
#include "updater/result.h"
#include "updater/version.h"

namespace {

// Pairs each key of the VERSION file with the buffer that receives its value and that buffer's
// size.
struct Field {
  const char *key;
  char *buf;
  int size;
  const char *what;  // named in the log line when the key is absent
};

}  // namespace

// Fills *pVersion from two files below szRoot, "unique" from vexainfo.conf and the four version
// keys from VERSION; on any failure it sets *pResult and returns -1.
extern "C" int UPDTReadSystemVersion(const char *szRoot, UPDT_VERSION *pVersion, int *pResult) {
  if (!szRoot || !pVersion || !pResult) {
    VEXA_LOG("bad parameters");
    return -1;
  }
  char szInfo[512], szVersionFile[512];
  std::snprintf(szInfo, sizeof szInfo, "%s/%s", szRoot, "/etc.defaults/vexainfo.conf");
  std::snprintf(szVersionFile, sizeof szVersionFile, "%s/%s", szRoot, "/etc.defaults/VERSION");

  char szUnique[UPDT_UNIQUE_SIZE];
  if (!updt::read_key(szInfo, "unique", szUnique, sizeof szUnique)) {
    VEXA_LOG("fail to read company in %s", szInfo);
    *pResult = UPDT_ERR_READ_MOD;
    return -1;
  }

  char szMajor[5], szMinor[5], szPhase[17], szBuild[9];
  const Field fields[] = {
      {"majorversion", szMajor, sizeof szMajor, "major version"},
      {"minorversion", szMinor, sizeof szMinor, "minor version"},
      {"buildphase", szPhase, sizeof szPhase, "buildphase"},
      {"buildnumber", szBuild, sizeof szBuild, "buildnumber"},
  };
  for (const Field &f : fields) {
    if (!updt::read_key(szVersionFile, f.key, f.buf, f.size)) {
      VEXA_LOG("fail to read %s in %s", f.what, szVersionFile);
      *pResult = UPDT_ERR_READ_VER;
      return -1;
    }
  }

  // Nothing is written to *pVersion until every key has been read, so a missing key leaves the
  // caller's record untouched.
  pVersion->majorVersion = updt::to_int32(szMajor);
  pVersion->minorVersion = updt::to_int32(szMinor);
  pVersion->buildPhase = updt::to_int32(szPhase);
  pVersion->buildNumber = updt::to_int32(szBuild);
  // Major 6 with minor 2 gives 602; a minor of 112 also yields 612, since only its last two digits
  // count.
  pVersion->version = pVersion->majorVersion * 100 + pVersion->minorVersion % 100;
  std::memset(pVersion->unique, 0, sizeof pVersion->unique);
  vexa::copy_cut(pVersion->unique, szUnique);

  // A version at most 99, such as major 0 with minor 5, giving 5, is refused.
  if (pVersion->buildNumber == 0 || pVersion->version <= 99) {
    VEXA_LOG("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, szBuild, szMajor,
             szMinor);
    *pResult = UPDT_ERR_READ_VER;
    return -1;
  }
  return 0;
}
