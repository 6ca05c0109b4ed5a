// Matching a line against a pattern: VLIBCFileLineMatch.
#include <new>
#include <string>

#include <vlibc/line.h>
#include <vlibc/unicode.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/line_matcher.h"
#include "corelib/internal/text_lines.h"

namespace vexa::line {

bool upper(std::string_view text, std::string &out) {
  try {
    const std::string src(text);  // zero-terminated copy
    // Upper-casing may lengthen a text (one code point can become three);
    // start with room for that and retry with the exact length if needed,
    // since a result that does not fit comes back as an empty text.
    out.assign(src.size() * 3 + 1, '\0');
    int n = VLIBCUnicodeUTF8StrUpper(src.c_str(), out.data(), static_cast<int>(out.size()));
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= out.size()) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      n = VLIBCUnicodeUTF8StrUpper(src.c_str(), out.data(), static_cast<int>(out.size()));
      if (n < 0 || static_cast<std::size_t>(n) >= out.size()) return false;
    }
    out.resize(static_cast<std::size_t>(n));
    return true;
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
}

Matcher::Matcher(const char *szPattern, int flags) : flags_(flags) {
  try {
    if (flags & LINE_MATCH_NOCASE) {
      usable_ = upper(szPattern, pattern_);
    } else {
      pattern_.assign(szPattern);
    }
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    usable_ = false;
  }
}

bool Matcher::match(std::string_view line) const {
  line = c_view(line);
  if (!usable_ || is_comment_line(line)) return false;
  std::string upper_line;
  if (flags_ & LINE_MATCH_NOCASE) {
    if (!upper(line, upper_line)) return false;
    line = upper_line;
  }
  if (flags_ & LINE_MATCH_PREFIX) return line.starts_with(pattern_);
  if (flags_ & LINE_MATCH_SUFFIX) {
    auto lf = line.find('\n');
    if (lf != std::string_view::npos) line = line.substr(0, lf);
    return line.ends_with(pattern_);
  }
  return line.find(pattern_) != std::string_view::npos;
}

}  // namespace vexa::line

extern "C" int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags) {
  if (!szLine || !szPattern || flags < 0) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return 0;
  }
  if (vexa::is_comment_line(szLine)) return 0;
  return vexa::line::Matcher(szPattern, flags).match(szLine) ? 1 : 0;
}
