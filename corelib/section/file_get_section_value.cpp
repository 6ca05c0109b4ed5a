// Reading one value of a section: VLIBCFileGetSectionValue.
#include <cstdio>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

extern "C" int VLIBCFileGetSectionValue(const char *szFile, const char *szSection,
                                        const char *szKey, char *szValue, int cbValue) {
  VEXA_CHECK_PTR_LOG(szFile, -1);
  VEXA_CHECK_PTR_LOG(szSection, -1);
  VEXA_CHECK_PTR_LOG(szKey, -1);
  VEXA_CHECK_PTR_LOG(szValue, -1);
  VEXA_CHECK_LOG(0 < cbValue, cbValue, -1);

  // The section is read into a fresh scratch hash, so the count read back below is exactly the
  // number of pairs in the section.
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) return -1;
  int n = VLIBCFileGetSection(szFile, szSection, hash.address());
  if (n < 0) return -1;  // the reading failure stays recorded (a missing file: ERR_FILE_OPEN)
  // A count of 0 means the section is absent or has no pairs; both cases are reported as
  // ERR_SECTION_NOT_FOUND.
  if (n < 1) {
    VEXA_ERR(ERR_SECTION_NOT_FOUND);
    return -1;
  }
  const char *value = VLIBCSzHashGetValue(hash.get(), szKey);
  if (!value) {
    VEXA_ERR(ERR_NOT_FOUND);
    return -1;
  }
  // snprintf writes at most cbValue-1 characters plus a zero, so a longer value is cut and the
  // call still returns 0. For example, cbValue 4 with the value "abcdef" gives "abc".
  std::snprintf(szValue, static_cast<std::size_t>(cbValue), "%s", value);
  return 0;
}
