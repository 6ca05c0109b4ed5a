// Recognising section headers ("[name]") and body entries ("key=value") of
// sectioned configuration files, on lines as split by TextLines.
#pragma once

#include <string>
#include <string_view>

#include "corelib/internal/text_lines.h"

namespace vexa::section {

// The standard white-space characters of the C locale.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A header line: "[" first, and "]" as the last character other than white space.
inline bool is_header(std::string_view line) {
  line = c_view(line);
  if (line.empty() || line.front() != '[') return false;
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  return line.size() >= 2 && line.back() == ']';
}

// The header of `name`: "[", the exact name, "]", then only white space.
inline bool names_section(std::string_view line, std::string_view name) {
  line = c_view(line);
  if (line.size() < name.size() + 2 || line.front() != '[' ||
      line.substr(1, name.size()) != name || line[name.size() + 1] != ']')
    return false;
  for (char c : line.substr(name.size() + 2))
    if (!is_space(c)) return false;
  return true;
}

// The name a header lists: the text between the first "[" and the last "]"
// of the trimmed line (is_header(line) must hold).
inline std::string_view listed_name(std::string_view line) {
  line = trim_blanks(c_view(line));
  auto open = line.find('[');
  auto close = line.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
  return line.substr(open + 1, close - open - 1);
}

// Reading a section body stops at any line that begins with "[".
inline bool ends_body_for_reading(std::string_view line) {
  return !line.empty() && line.front() == '[';
}

}  // namespace vexa::section
