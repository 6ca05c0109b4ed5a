// Reading the line that matches a pattern: VLIBCFileGetLine.
#include <cstring>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/line_matcher.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/text_lines.h"

extern "C" int VLIBCFileGetLine(const char *szPath, const char *szPattern, char *szBuf, int cbBuf,
                                int flags) {
  VEXA_CHECK(szPath && szPattern && szBuf && cbBuf > 0 && flags >= 0, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  src.close();
  const vexa::line::Matcher matcher(szPattern, flags);
  const std::size_t size = static_cast<std::size_t>(cbBuf);
  vexa::TextLines lines(src.text());
  std::string_view line;
  std::size_t noted = 0;  // length plus one of the chosen line; 0: none
  while (lines.next(line)) {
    if (!matcher.match(line)) continue;
    // Each match clears the whole buffer first, so with LINE_LAST a shorter later match leaves no
    // tail of an earlier one; without LINE_LAST the loop stops at the first match.
    std::memset(szBuf, 0, size);
    line = vexa::c_view(line);
    if (vexa::ends_with_lf(line)) line.remove_suffix(1);
    noted = line.size() + 1;
    // A match too long for the buffer is not copied, but noted still records it. Example: cbBuf 10
    // and line "abc\n" give noted 4, the length plus its terminator, which is returned.
    if (noted <= size) std::memcpy(szBuf, line.data(), line.size());
    if (!(flags & LINE_LAST)) break;
  }
  // Only the last chosen match decides the result.
  if (noted > size) {
    VEXA_ERR(ERR_BUFFER_TOO_SMALL);
    return -1;
  }
  if (noted == 0) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;
  }
  return static_cast<int>(noted);
}
