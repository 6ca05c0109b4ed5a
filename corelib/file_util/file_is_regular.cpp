// Tests for an existing regular file.
#include <sys/stat.h>

#include <vlibc/file_util.h>

extern "C" int VLIBCFileIsRegular(const char *szPath) {
  struct stat st{};
  return szPath && ::stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
