// Stand-in of the share library: share list and recycle-bin switch, kept in
// the sectioned file /usr/vexa/etc/share.conf.
#include <cstring>

#include <vlibc/error.h>
#include <vlibc/file_util.h>
#include <vlibc/hash.h>
#include <vlibc/list.h>
#include <vlibc/section.h>

#include "appliance/share.h"
#include "corelib/internal/diag.h"
#include "corelib/internal/hash_owner.h"

int VEXAShareEnum(PVLIBSZLIST *ppList, int mode) {
  // *ppList must already exist; names are appended to it.
  VEXA_CHECK(ppList && *ppList && mode == VEXA_SHARE_ENUM_ALL, -1);
  if (!VLIBCFileIsRegular(VEXA_SHARE_CONF)) return 0;
  const int before = (*ppList)->nItem;
  // n is taken as the list's new size, so n minus the earlier item count is the number of names
  // added.
  const int n = VLIBCFileEnumSection(VEXA_SHARE_CONF, ppList);
  return n < 0 ? -1 : n - before;
}

int VEXAShareRecycleBinSet(const char *szName, int blEnable) {
  VEXA_CHECK(szName && szName[0], -1);
  vexa::HashOwner hash(VLIBCSzHashAlloc(1024));
  if (!hash) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  const bool exists = VLIBCFileIsRegular(VEXA_SHARE_CONF);
  // Without a share file, every share counts as absent (n is 0).
  const int n = exists ? VLIBCFileGetSection(VEXA_SHARE_CONF, szName, hash.address()) : 0;
  if (n < 0) return -1;
  // Only "home" may lack a section; any other missing share is an error.
  if (n == 0 && std::strcmp(szName, VEXA_SHARE_HOME) != 0) {
    VEXA_ERR(ERR_NOT_FOUND);
    return -1;
  }
  // Only "recycle_bin" changes. The section's other entries read above are written back with it.
  if (VLIBCSzHashSetValue(hash.address(), "recycle_bin", blEnable ? "yes" : "no") < 0) return -1;
  // An existing section is rewritten. "home" without a section gets a new one, each entry written
  // as tab, key=value, line feed.
  const int r = n > 0 ? VLIBCFileSetSection(VEXA_SHARE_CONF, szName, nullptr, hash.get(), "\t%s=%s\n")
                      : VLIBCFileAddSection(VEXA_SHARE_CONF, szName, hash.get(), "\t%s=%s\n");
  // Only a positive result counts as success.
  return r > 0 ? 0 : -1;
}
