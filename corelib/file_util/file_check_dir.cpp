// Tests whether an absolute path names a directory.
#include <sys/stat.h>

#include <cstring>

#include <vlibc/file_util.h>

#include "corelib/internal/diag.h"

extern "C" int VLIBCFileCheckDir(const char *szPath) {
  // Even the lone root "/" is refused; this 0 looks the same as the 0 for a missing directory.
  if (!szPath || std::strlen(szPath) <= 1 || szPath[0] != '/') {
    VEXA_ERR(ERR_BAD_PARAMETER);
    VEXA_LOG_STATE("Parameters error. ");
    return 0;
  }
  struct stat st{};
  // stat follows symbolic links, so a link to a directory gives 1.
  return ::stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
