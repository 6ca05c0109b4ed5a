// Removing a section: VLIBCFileRemoveSection.
#include <vlibc/section.h>

// With no hash and writing off, the header and body lines of every section of that name are
// removed and their comments are kept. The return value is that of VLIBCFileModifySection.
extern "C" int VLIBCFileRemoveSection(const char *szPath, const char *szSection) {
  return VLIBCFileModifySection(szPath, szSection, nullptr, nullptr, nullptr, 0);
}
