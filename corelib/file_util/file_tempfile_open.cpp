// Creates a unique temporary file and opens an output stream on it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include <vlibc/file_util.h>

#include "corelib/internal/diag.h"

extern "C" FILE *VLIBCFileTempfileOpen(char *szTemplate) {
  if (!szTemplate) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return nullptr;
  }
  int fd = ::mkostemp(szTemplate, O_CLOEXEC);
  if (fd < 0) {
    VEXA_ERR(ERR_FILE_OPEN);
    return nullptr;
  }
  FILE *f = ::fdopen(fd, "w");
  if (!f) {
    VEXA_ERR(ERR_FILE_OPEN);
    (void)::close(fd);
    (void)::unlink(szTemplate);
    return nullptr;
  }
  return f;
}
