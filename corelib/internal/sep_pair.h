// Splitting a "key=value" line of a sectioned file: the rule of
// VLIBCStrSepPair, without copying the line into a list.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include <vlibc/hash.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/text_lines.h"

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

// Adds the pair of a "key=value" line to the caller's hash; a line that is
// not a pair is skipped. False only when the hash could not take the pair
// (the error state is recorded), so the caller returns -1.
inline bool add_pair(PVLIBSZHASH *ppHash, std::string_view line) {
  std::string_view k, v;
  if (!sep_pair(line, k, v)) return true;
  std::string key, value;
  try {
    key.assign(k);
    value.assign(v);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  return VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) >= 0;
}

}  // namespace vexa::section
