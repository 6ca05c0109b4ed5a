// Replacing (and renaming) a section: VLIBCFileSetSection.
#include <vlibc/section.h>

#include "corelib/internal/diag.h"

// A hash is required. A null szNewName keeps the section's name, and a null format selects the
// default line format.
extern "C" int VLIBCFileSetSection(const char *szPath, const char *szSection,
                                   const char *szNewName, const VLIBSZHASH *pHash,
                                   const char *szFormat) {
  VEXA_CHECK(pHash, -1);
  return VLIBCFileModifySection(szPath, szSection, szNewName, pHash, szFormat, 1);
}
