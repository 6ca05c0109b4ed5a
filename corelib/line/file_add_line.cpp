// Inserting a line: VLIBCFileAddLine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/line_edit.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/shared_dir.h"

namespace {

// Appends szText as a line at the end of the open file, after a line feed
// when the last line lacks one; cut back to the old length on failure.
bool append_line(int fd, const char *szText) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    VEXA_ERR(ERR_FILE_FSTAT);
    return false;
  }
  std::string add;
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) {
    VEXA_ERR(ERR_FILE_STAT);
    return false;
  }
  if (last != '\n') add += '\n';
  add += szText;
  add += '\n';
  if (::lseek(fd, st.st_size, SEEK_SET) < 0 || !vexa::write_all(fd, add.data(), add.size()) ||
      ::fsync(fd) != 0) {
    (void)::ftruncate(fd, st.st_size);
    VEXA_ERR(ERR_FILE_WRITE);
    return false;
  }
  return true;
}

}  // namespace

namespace {

int add_line(const char *szPath, const char *szPattern, const char *szText,
             int flags) {
  VEXA_CHECK(szPath && szText && flags >= 0, -1);
  // Non-blocking and no link followed in a shared directory, as every reader.
  vexa::UniqueFd rw_fd(vexa::open_shared(szPath, O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!rw_fd) return vexa::line::create_with_line(szPath, szText) ? 1 : -1;
  struct stat st;
  if (::fstat(rw_fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    VEXA_ERR(ERR_FILE_OPEN);  // a FIFO or a device is not a file of lines
    return -1;
  }

  if (!szPattern && (flags & LINE_AFTER)) {
    if (!append_line(rw_fd.get(), szText)) return -1;
    if (!rw_fd.close()) {
      VEXA_ERR(ERR_FILE_WRITE);
      return -1;
    }
    return 1;
  }
  rw_fd.reset();

  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_STAT)) return -1;
  src.close();

  std::size_t position = 1;  // the new line goes before this line number
  if (szPattern) {
    const vexa::line::Matcher matcher(szPattern, flags);
    position = vexa::line::find_line(src.text(), matcher, flags);
    if (position == 0) {
      VEXA_ERR(ERR_NOT_FOUND);
      return 0;
    }
    if (flags & LINE_AFTER) ++position;
  }

  vexa::Rewrite rw;
  if (!rw.create(szPath, src.stat())) return -1;
  vexa::TextLines lines(src.text());
  std::string_view line;
  std::size_t no = 0;
  bool ok = true, written = false;
  while (ok && lines.next(line)) {
    if (++no == position) {
      ok = rw.write(szText) && rw.write("\n");
      written = true;
    }
    if (ok) ok = rw.write(line);
  }
  if (ok && !written) {
    // Beyond the last line: at the end, on a line of its own.
    if (!src.ends_with_newline()) ok = rw.write("\n");
    if (ok) ok = rw.write(szText) && rw.write("\n");
  }
  if (!ok || !rw.commit()) return -1;
  return 1;
}

}  // namespace

extern "C" int VLIBCFileAddLine(const char *szPath, const char *szPattern, const char *szText,
                                int flags) {
  return VEXA_ENTRY(-1, [&] { return add_line(szPath, szPattern, szText, flags); });
}
