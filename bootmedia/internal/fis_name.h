// The name of a FIS directory entry: at most 16 bytes, terminated only when shorter.
#pragma once

#include <cstring>
#include <string_view>

#include "platform/mtd_abi.h"

namespace vexa::boot {

inline std::string_view fis_name(const VEXA_FIS_DESC &e) {
  return {e.name, strnlen(e.name, VEXA_FIS_NAME_SIZE)};
}

// Case-insensitive ASCII comparison, as the boot loader's names are compared.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace vexa::boot
