// Recognising the header of a given section: VLIBCFileMatchSection.
#include <string_view>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/section_text.h"

// Only the first cbLine bytes are examined, so the line needs no terminating zero. Returns 1 when
// names_section takes the line as szSection's header, 0 when not, and -1 on a null pointer or a
// negative length.
extern "C" int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection) {
  VEXA_CHECK(szLine && szSection && cbLine >= 0, -1);
  return vexa::section::names_section(std::string_view(szLine, static_cast<std::size_t>(cbLine)),
                                      szSection)
             ? 1
             : 0;
}
