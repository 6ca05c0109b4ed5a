// Quoting of texts substituted into shell command lines. Every path, name or
// value that goes into a command line run through /bin/sh passes through
// shell_quote(); no call site quotes by hand.
#pragma once

#include <string>
#include <string_view>

namespace vexa {

// 'text' with every ' written as '\'' : the shell reads it back as exactly text.
inline std::string shell_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace vexa
