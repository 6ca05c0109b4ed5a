// Splitting a "key=value" line of a sectioned file: the rule of
// VLIBCStrSepPair, without copying the line into a list.
#pragma once

#include <string_view>

#include "internal/diag.h"
#include "internal/keyvalue_line.h"
#include "internal/text_lines.h"

namespace vexa::section {

// Splits at the first "=" and trims both sides. A missing "=" or an empty key
// records ERR_BAD_PARAMETER (as VLIBCStrSepPair does) and returns false.
// The line is seen as a C string (up to its first NUL byte).
inline bool sep_pair(std::string_view line, std::string_view &key, std::string_view &value) {
  line = c_view(line);
  auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return false;
  }
  key = kv::trim(line.substr(0, eq));
  if (key.empty()) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return false;
  }
  value = kv::trim(line.substr(eq + 1));
  return true;
}

}  // namespace vexa::section
