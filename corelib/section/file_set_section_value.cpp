// Setting one value inside a section: VLIBCFileSetSectionValue.
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

extern "C" int VLIBCFileSetSectionValue(const char *szFile, const char *szSection,
                                        const char *szKey, const char *szValue,
                                        const char *szFormat) {
  VEXA_CHECK_PTR_LOG(szFile, -1);
  VEXA_CHECK_PTR_LOG(szSection, -1);
  VEXA_CHECK_PTR_LOG(szKey, -1);
  VEXA_CHECK_PTR_LOG(szValue, -1);
  VEXA_CHECK_LOG_TEXT(szFormat != nullptr, "NULL != szFormat", szFormat, -1);

  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) return -1;
  // An absent or empty section is a failure; the state is what the read left.
  if (VLIBCFileGetSection(szFile, szSection, hash.address()) < 1) return -1;
  if (VLIBCSzHashSetValue(hash.address(), szKey, szValue) < 0) return -1;
  return VLIBCFileSetSection(szFile, szSection, nullptr, hash.get(), szFormat) > 0 ? 0 : -1;
}
