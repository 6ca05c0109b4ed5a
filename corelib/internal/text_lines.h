// Walking the lines of a file's content held in memory (see rewrite.h:
// SourceFile::read_all). A line is a byte string of any length, NUL bytes
// included, with its line feed when it has one (the last line may lack it).
#pragma once

#include <string_view>

namespace vexa {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}

  // The next line with its line feed; false after the last one.
  bool next(std::string_view &line) {
    if (rest_.empty()) return false;
    auto lf = rest_.find('\n');
    std::size_t n = lf == std::string_view::npos ? rest_.size() : lf + 1;
    line = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }

 private:
  std::string_view rest_;
};

// The part of a line a C string sees: up to its first NUL byte.
inline std::string_view c_view(std::string_view line) {
  auto z = line.find('\0');
  return z == std::string_view::npos ? line : line.substr(0, z);
}

inline bool ends_with_lf(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// "#" or ";" as the very first character marks a comment line.
inline bool is_comment_line(std::string_view line) {
  return !line.empty() && (line[0] == '#' || line[0] == ';');
}

}  // namespace vexa
