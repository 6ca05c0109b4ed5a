// The data volumes listed in the mount table.
#include <cctype>
#include <cstring>

#include "corelib/internal/diag.h"
#include "updater/internal/mount_table.h"
#include "updater/internal/volumes.h"

namespace updt {

// Each mount whose directory starts with "/volume" and whose options start with "rw" is pushed
// onto the list. A failed push stops the walk and returns -1; an unreadable mount table is logged
// and also returns -1.
int mounted_volumes(PVLIBSZLIST *ppList) {
  int ret = 0;
  bool read = each_mount([&](const MountEntry &e) {
    if (std::strncmp(e.dir, "/volume", 7) != 0 || std::strncmp(e.opts, "rw", 2) != 0) return true;
    if (VLIBCSzListPush(ppList, e.dir) < 0) {
      ret = -1;
      return false;
    }
    return true;
  });
  if (!read) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  return ret;
}

// True only for "/volume" followed by at least one digit and then the end or a slash. For example
// "/volume12/a" passes, while "/volume" and "/volume1x" do not.
bool is_internal_volume(const char *szPath) {
  if (std::strncmp(szPath, "/volume", 7) != 0) return false;
  const char *p = szPath + 7;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0' || *p == '/';
}

}  // namespace updt
