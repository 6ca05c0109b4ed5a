// Writing a section (header and pairs of a string hash) as text; shared by
// VLIBCSzHash2File and the section rewrites.
#pragma once

#include <string>

#include <vlibc/hash.h>

namespace vexa::section {

// "%s", then "=", then "%s", then a line feed (a NULL format is usable).
bool format_usable(const char *szFormat);

// Appends "[name]\n" (when name is given) and the pairs of the hash in slot
// order, each through the line format (NULL: "%s=%s\n"). May throw
// std::bad_alloc.
void append_section(std::string &out, const char *szSection, const VLIBSZHASH *pHash,
                    const char *szFormat);

}  // namespace vexa::section
