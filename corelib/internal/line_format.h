// Filling a caller's line format ("%s=%s\n", "\t%s=\"%s\"\n", ...) with a key
// and a value. Only "%s" (key first, value second) and "%%" are conversions;
// any other "%" is written as it stands, so no format can make the writer
// read arguments that are not there.
#pragma once

#include <string>
#include <string_view>

namespace vexa {

inline constexpr const char *kDefaultLineFormat = "%s=%s\n";

inline void append_formatted(std::string &out, std::string_view fmt, std::string_view key,
                             std::string_view value) {
  int used = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      if (fmt[i + 1] == 's') {
        if (used == 0) out += key;
        else if (used == 1) out += value;
        ++used;
        ++i;
        continue;
      }
      if (fmt[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += fmt[i];
  }
}

}  // namespace vexa
