// Pieces shared by the line edits (VLIBCFileSetLine, VLIBCFileAddLine).
#pragma once

#include <string_view>

#include <vlibc/line.h>

#include "corelib/internal/line_matcher.h"
#include "corelib/internal/rewrite.h"
#include "corelib/internal/text_lines.h"

namespace vexa::line {

// Creates the missing file `path` (never an existing one: O_EXCL) holding
// szText and a line feed, or nothing when szText is NULL. Records
// ERR_FILE_OPEN or ERR_FILE_WRITE (with the caller's position) on failure.
bool create_with_line(const char *path, const char *szText, const Where &where = Where::current());

// Number (from 1) of the first matching line of text, or of the last with
// LINE_LAST; 0 when none matches.
inline std::size_t find_line(std::string_view text, const Matcher &matcher, int flags) {
  TextLines lines(text);
  std::string_view line;
  std::size_t no = 0, found = 0;
  while (lines.next(line)) {
    ++no;
    if (matcher.match(line)) {
      found = no;
      if (!(flags & LINE_LAST)) break;
    }
  }
  return found;
}

}  // namespace vexa::line
