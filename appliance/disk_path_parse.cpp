// Stand-in of the disk-path parser (naming in appliance/disk_path.h).
#include <cstdio>
#include <cstring>
#include <string_view>

#include <vlibc/error.h>

#include "appliance/disk_path.h"
#include "corelib/internal/diag.h"

int VEXADiskPathParse(const char *szPath, VEXA_DISK_PATH *pDisk) {
  VEXA_CHECK(szPath && pDisk, -1);
  // Cleared before any check, so a rejected path leaves kind 0 and an empty unit name.
  std::memset(pDisk, 0, sizeof *pDisk);
  std::string_view path(szPath);
  constexpr std::string_view kPrefix = "/dev/sd";
  if (path.substr(0, kPrefix.size()) == kPrefix) {
    const std::string_view rest = path.substr(kPrefix.size());
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'l') {
      pDisk->kind = VEXA_DISK_KIND_INTERNAL;
      // "/dev/sdc" gives disk 'c' - 'a' + 1 = 3. Letters m to p and u to z match no branch and
      // fall through to the format error.
      pDisk->disk = rest[0] - 'a' + 1;
      return 0;
    }
    if (rest.size() == 1 && rest[0] >= 'q' && rest[0] <= 't') {
      pDisk->kind = VEXA_DISK_KIND_ESATA;
      pDisk->disk = rest[0] - 'q' + 1;
      return 0;
    }
    // The first letter is the unit (a to p) and the second the disk (a to l). "/dev/sdcb" gives
    // disk 2 of unit "VX513-3".
    if (rest.size() == 2 && rest[0] >= 'a' && rest[0] <= 'p' && rest[1] >= 'a' && rest[1] <= 'l') {
      pDisk->kind = VEXA_DISK_KIND_EXPANSION;
      pDisk->disk = rest[1] - 'a' + 1;
      std::snprintf(pDisk->szUnit, sizeof pDisk->szUnit, "VX513-%d", rest[0] - 'a' + 1);
      return 0;
    }
  }
  VEXA_ERR(ERR_BAD_FORMAT);
  return -1;
}
