// Opening and reading a whole file for the section and line operations.
#pragma once

#include "corelib/internal/rewrite.h"

#include <vlibc/error.h>

namespace vexa {

// Opens `path` and reads it into `src`. A file that cannot be opened or is a
// directory records ERR_FILE_OPEN; a read error records `read_error_code`.
inline bool read_text(SourceFile &src, const char *path, int read_error_code,
                      const Where &where = Where::current()) {
  switch (src.open(path, where)) {
    case SourceFile::Open::kCannotOpen:
      record_error(ERR_FILE_OPEN, where);
      return false;
    case SourceFile::Open::kFailed:
      return false;
    case SourceFile::Open::kOk:
      break;
  }
  return src.read_all(read_error_code, where);
}

}  // namespace vexa
