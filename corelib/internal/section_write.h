// Writing a section (header and pairs of a string hash) as text; shared by
// VLIBCSzHash2File and the section rewrites.
#pragma once

#include <string>
#include <string_view>

#include <vlibc/hash.h>

namespace vexa::section {

// "%s", then "=", then "%s", then a line feed (a NULL format is usable).
bool format_usable(const char *szFormat);

// Appends "[name]\n" (when name is given) and the pairs of the hash in slot
// order, each through the line format (NULL: "%s=%s\n"). May throw
// std::bad_alloc.
void append_section(std::string &out, const char *szSection, const VLIBSZHASH *pHash,
                    const char *szFormat);

// The section rewrite of VLIBCFileModifySection on text in memory: every
// section named szSection is replaced by the header "[szNewName]" (or its
// own name) and the pairs of the hash (write) or dropped (!write); comment
// lines of an old body stay. `found` tells whether such a section existed.
// False with ERR_BAD_PARAMETER for an unusable format. May throw
// std::bad_alloc.
bool modify_section_text(std::string_view text, const char *szSection, const char *szNewName,
                         const VLIBSZHASH *pHash, const char *szFormat, bool write,
                         std::string &out, bool &found);

}  // namespace vexa::section
