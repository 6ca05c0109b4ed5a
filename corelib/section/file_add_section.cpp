// Appending a section to a file in place: VLIBCFileAddSection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fd.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/section_write.h"
#include "corelib/internal/text_lines.h"
#include "corelib/internal/shared_dir.h"

namespace {

// Reads the whole file from the current offset; false on a read error.
bool read_rest(int fd, std::string &text) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

extern "C" int VLIBCFileAddSection(const char *szPath, const char *szSection,
                                   const VLIBSZHASH *pHash, const char *szFormat) {
  VEXA_CHECK(szPath && szSection && pHash, -1);
  // Nothing is written with a format that cannot be used.
  if (!vexa::section::format_usable(szFormat)) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  vexa::UniqueFd fd(vexa::open_shared(szPath, kFlags));
  if (!fd && (errno == ENOENT || errno == ELOOP)) {
    // Missing (or a link planted in a shared directory): created afresh.
    fd.reset(vexa::create_fresh(szPath, 0666, kFlags));
  }
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  std::string text, add;
  try {
    if (!read_rest(fd.get(), text)) {
      VEXA_ERR(ERR_FILE_STAT);
      return -1;
    }
    vexa::TextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
      if (vexa::section::names_section(line, szSection)) return 0;
    }
    // A new or empty file counts as not ending with a line feed.
    if (text.empty() || text.back() != '\n') add += '\n';
    vexa::section::append_section(add, szSection, pHash, szFormat);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (!vexa::write_all(fd.get(), add.data(), add.size()) || ::fsync(fd.get()) != 0) {
    // Cut off whatever part of the new section reached the file.
    (void)::ftruncate(fd.get(), static_cast<off_t>(text.size()));
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  if (!fd.close()) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  return 1;
}
