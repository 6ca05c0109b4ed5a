// Replacing or deleting the line that matches a pattern: VLIBCFileSetLine.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/line_edit.h"
#include "corelib/internal/shared_dir.h"

namespace vexa::line {

// Writes szText and a line feed into a new file, or leaves the file empty when szText is null;
// errors are recorded at the caller's location.
bool create_with_line(const char *path, const char *szText, const Where &where) {
  UniqueFd fd(create_fresh(path, 0666));
  if (!fd) {
    record_error(ERR_FILE_OPEN, where);
    return false;
  }
  if (szText && (!write_all(fd.get(), szText, std::strlen(szText)) || !write_all(fd.get(), "\n", 1))) {
    record_error(ERR_FILE_WRITE, where);
    return false;
  }
  if (::fsync(fd.get()) != 0 || !fd.close()) {
    record_error(ERR_FILE_WRITE, where);
    return false;
  }
  return true;
}

}  // namespace vexa::line

extern "C" int VLIBCFileSetLine(const char *szPath, const char *szPattern, const char *szText,
                                int flags) {
  VEXA_CHECK(szPath && szPattern, -1);
  vexa::SourceFile src;
  switch (src.open(szPath)) {
    case vexa::SourceFile::Open::kCannotOpen:
      // A file that cannot be opened is created holding the text, and 1 is returned as if a line
      // had been replaced; with a null szText the new file is empty.
      return vexa::line::create_with_line(szPath, szText) ? 1 : -1;
    case vexa::SourceFile::Open::kFailed:
      return -1;
    case vexa::SourceFile::Open::kOk:
      break;
  }
  if (!src.read_all(ERR_FILE_STAT)) return -1;
  src.close();

  const vexa::line::Matcher matcher(szPattern, flags);
  // find_line gives a 1-based line number, or 0 when no line matches; then 0 is returned and the
  // file is left unchanged.
  const std::size_t target = vexa::line::find_line(src.text(), matcher, flags);
  if (target == 0) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;
  }

  vexa::Rewrite rw;
  // Changes reach the file only through rw.commit; any write failure before it returns -1.
  if (!rw.create(szPath, src.stat())) return -1;
  vexa::TextLines lines(src.text());
  std::string_view line;
  std::size_t no = 0;
  bool ok = true;
  while (ok && lines.next(line)) {
    if (++no != target) {
      ok = rw.write(line);
    } else if (szText) {
      ok = rw.write(szText) && rw.write("\n");
    }
  }
  if (!ok || !rw.commit()) return -1;
  return 1;
}
