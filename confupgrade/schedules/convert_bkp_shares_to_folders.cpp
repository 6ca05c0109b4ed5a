// Backup sources: share list "a,b" -> folder list "/a:/b".
#include <string>

#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include "confupgrade/schedules.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"
#include "confupgrade/migration_util.h"

using namespace vexa::confupgrade;

namespace {

// A converted list longer than this fails its section, and so the whole file.
constexpr size_t kMaxFolders = 4093;

// Fills bkp_folders from bkp_shares only when bkp_folders is absent ("a,b" becomes "/a:/b", an
// empty share list an empty folder list), then drops bkp_shares and writes the section back
// quoted. A section with neither key fails; one already converted only loses bkp_shares, so
// running again is harmless.
bool convert_section(const char *file, const char *section, vexa::HashOwner &hash) {
  if (VLIBCFileGetSection(file, section, hash.address()) < 0) return false;
  if (!VLIBCSzHashGetValue(hash.get(), "bkp_folders")) {
    const char *shares = VLIBCSzHashGetValue(hash.get(), "bkp_shares");
    if (!shares) return false;
    std::string folders;
    if (*shares) {
      folders = "/";
      for (const char *p = shares; *p; ++p) {
        if (*p == ',') {
          folders += ":/";
        } else {
          folders += *p;
        }
      }
    }
    if (folders.size() > kMaxFolders) return false;
    if (VLIBCSzHashSetValue(hash.address(), "bkp_folders", folders.c_str()) < 0) return false;
  }
  (void)VLIBCSzHashRemoveKey(hash.get(), "bkp_shares");
  if (VLIBCFileSetSection(file, section, nullptr, hash.get(), kQuotedEntry) < 0) return false;
  // The hash is shared by all sections; clearing it keeps this section's keys out of the next.
  return VLIBCSzHashClear(hash.get()) != nullptr;
}

}  // namespace

int ConvertBkpSharesToFolders(const char *szFile) try {
  // A missing or non-regular file has nothing to convert.
  if (!VLIBCFileIsRegular(szFile)) return 0;
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  ListOwner sections(VLIBCSzListAlloc(1024));
  if (!hash || !sections) {
    VEXA_LOG("Out of memory");
    return -1;
  }
  // No sections: nothing to convert. A failed enumeration (out of memory, an
  // unreadable file) is a failure, never a file without sections.
  const int n = VLIBCFileEnumSection(szFile, sections.address());
  if (n < 0) {
    VEXA_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
    return -1;
  }
  if (n == 0) return 0;
  // Stops at the first failing section; sections before it stay written.
  for (int i = 0; i < sections.get()->nItem; ++i) {
    if (!convert_section(szFile, VLIBCSzListGet(sections.get(), i), hash)) {
      VEXA_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
      return -1;
    }
  }
  return 0;
} VEXA_ENTRY_CATCH(-1)
