// The line matching rule of the line edits, with the pattern prepared once
// for a whole file (upper-cased once for LINE_MATCH_NOCASE).
#pragma once

#include <string>
#include <string_view>

namespace vexa::line {

class Matcher {
 public:
  // flags must not be negative (checked by the callers).
  Matcher(const char *szPattern, int flags);

  // Whether the line (seen up to its first NUL byte) matches. Comment lines
  // never match; an upper-casing failure (recorded) answers false.
  bool match(std::string_view line) const;

 private:
  std::string pattern_;
  int flags_;
  bool usable_ = true;  // false when the pattern could not be prepared
};

// Upper-cases UTF-8 text (VLIBCUnicodeUTF8StrUpper) into out, whatever the
// length of the result. False (the failure recorded) on error.
bool upper(std::string_view text, std::string &out);

}  // namespace vexa::line
