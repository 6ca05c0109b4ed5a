// Listing the entries of a directory: VLIBCFileEnumDir.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/line_matcher.h"

namespace {
// Deleter for the unique_ptr below, so the directory stream is closed on every return, including
// the early return when a push fails.
struct DirClose {
  void operator()(DIR *d) const { (void)::closedir(d); }
};
}  // namespace

extern "C" int VLIBCFileEnumDir(const char *szDir, const char *szPattern, PVLIBSZLIST *ppList,
                                int flags) {
  VEXA_CHECK(szDir && ppList && *ppList && flags >= 0, -1);
  std::unique_ptr<DIR, DirClose> dir(::opendir(szDir));
  if (!dir) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  // With neither LINE_ENUM_DIR nor LINE_ENUM_FILE set, both kinds are listed; setting one flag
  // lists only that kind. Entries that are neither a directory nor a regular file after stat
  // follows links are never listed.
  const bool dirs = (flags & LINE_ENUM_DIR) || !(flags & (LINE_ENUM_DIR | LINE_ENUM_FILE));
  const bool files = (flags & LINE_ENUM_FILE) || !(flags & (LINE_ENUM_DIR | LINE_ENUM_FILE));
  std::unique_ptr<vexa::line::Matcher> matcher;
  if (szPattern) {
    matcher.reset(new (std::nothrow) vexa::line::Matcher(szPattern, flags));
    if (!matcher) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
  }
  char path[4096];
  while (struct dirent *ent = ::readdir(dir.get())) {
    const char *name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    int n = std::snprintf(path, sizeof path, "%s/%s", szDir, name);
    struct stat st;
    // A cut path names some other entry: skip it like an unreadable one.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path || ::stat(path, &st) != 0) continue;
    if (!((dirs && S_ISDIR(st.st_mode)) || (files && S_ISREG(st.st_mode)))) continue;
    if (matcher && !matcher->match(name)) continue;
    // On failure the entries pushed so far stay in the list, and *ppList may already point to a
    // bigger block.
    if (VLIBCSzListPush(ppList, name) < 0) return -1;
  }
  // This is the list's whole item count, which includes items it held before the call.
  return (*ppList)->nItem;
}
