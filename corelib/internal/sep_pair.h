// Splitting a "key=value" line of a sectioned file (shared by the section
// readers and VLIBCStrSepPair).
#pragma once

#include <string_view>

namespace vexa::section {

// Splits at the first "=" and trims both sides. A missing "=" or an empty key
// records ERR_BAD_PARAMETER (as VLIBCStrSepPair does) and returns false.
// The line is seen as a C string (up to its first NUL byte).
bool sep_pair(std::string_view line, std::string_view &key, std::string_view &value);

}  // namespace vexa::section
