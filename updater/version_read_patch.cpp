// Version record of the update, from "VERSION" in the update directory.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "corelib/internal/diag.h"
#include "updater/internal/updt_util.h"
#include "updater/result.h"
#include "updater/version.h"

namespace {

struct Field {
  const char *key;
  char *buf;
  int size;
  const char *missing;  // log text when the key is absent
};

// The space checks add the sizes up (and 10240 KB kept free) and double the
// package size in signed 64-bit arithmetic. Sizes whose sums do not fit
// would wrap around and pass those checks: such a VERSION is damaged.
bool sizes_fit(const UPDT_VERSION &v) {
  constexpr int64_t kReserveKB = 10240;
  int64_t sum;
  return !__builtin_add_overflow(v.extractSize, v.packageExtractSize, &sum) &&
         !__builtin_add_overflow(sum, v.indexdbExtractSize, &sum) &&
         !__builtin_add_overflow(sum, kReserveKB, &sum) &&
         !__builtin_add_overflow(v.extractSize, kReserveKB, &sum) &&
         !__builtin_mul_overflow(v.packageExtractSize, int64_t{2}, &sum);
}

}  // namespace

extern "C" int UPDTReadPatchVersion(const char *szDir, UPDT_VERSION *pVersion, int *pResult) {
  if (!szDir || !pVersion || !pResult) {
    VEXA_LOG("bad parameters");
    return -1;
  }
  char szPath[512];
  std::snprintf(szPath, sizeof szPath, "%s/%s", szDir, "VERSION");
  // The update's VERSION is read as itself: a link is a damaged package.
  struct stat st;
  if (::lstat(szPath, &st) != 0 || st.st_size == 0 || !S_ISREG(st.st_mode) ||
      !(st.st_mode & S_IRUSR)) {
    VEXA_LOG("the file [%s]", szPath);
    *pResult = UPDT_ERR_READ_PATCH_VER;
    return -1;
  }

  char szUnique[UPDT_UNIQUE_SIZE];
  if (!updt::read_key(szPath, "unique", szUnique, sizeof szUnique)) {
    *pResult = UPDT_ERR_READ_PATCH_MOD;
    return -1;
  }

  char szMajor[5], szMinor[5], szPhase[17], szBuild[9];
  char szExtract[128], szPackage[128], szIndexdb[128];
  const Field fields[] = {
      {"majorversion", szMajor, sizeof szMajor, "Fail to read new major version"},
      {"minorversion", szMinor, sizeof szMinor, "Fail to read new minor version"},
      {"buildphase", szPhase, sizeof szPhase, "Fail to read new build phase"},
      {"buildnumber", szBuild, sizeof szBuild, "Fail to read new build number"},
      {"extractsize", szExtract, sizeof szExtract, "Fail to get patch size"},
      {"packageextractsize", szPackage, sizeof szPackage, "Fail to get package size"},
      {"indexdbextractsize", szIndexdb, sizeof szIndexdb, "Fail to get indexdb size"},
  };
  for (const Field &f : fields) {
    if (!updt::read_key(szPath, f.key, f.buf, f.size)) {
      VEXA_LOG("%s", f.missing);
      *pResult = UPDT_ERR_READ_PATCH_VER;
      return -1;
    }
  }

  std::memset(pVersion->unique, 0, sizeof pVersion->unique);
  vexa::copy_cut(pVersion->unique, szUnique);
  pVersion->majorVersion = updt::to_int32(szMajor);
  pVersion->minorVersion = updt::to_int32(szMinor);
  pVersion->buildPhase = updt::to_int32(szPhase);
  pVersion->buildNumber = updt::to_int32(szBuild);
  pVersion->extractSize = updt::to_int64(szExtract);
  pVersion->packageExtractSize = updt::to_int64(szPackage);
  pVersion->indexdbExtractSize = updt::to_int64(szIndexdb);
  pVersion->version = pVersion->majorVersion * 100 + pVersion->minorVersion % 100;

  if (pVersion->buildNumber == 0 || pVersion->version <= 99) {
    VEXA_LOG("bad buildnumber or version of patch in [%s]: %s, %s, %s", szPath, szBuild, szMajor,
             szMinor);
    *pResult = UPDT_ERR_READ_PATCH_VER;
    return -1;
  }
  if (!sizes_fit(*pVersion)) {
    VEXA_LOG("sizes in [%s] out of range: %s, %s, %s", szPath, szExtract, szPackage, szIndexdb);
    *pResult = UPDT_ERR_READ_PATCH_VER;
    return -1;
  }
  return 0;
}
