// Checking a caller's line format: VLIBCFileCheckFormat.
#include <cstring>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/section_write.h"

namespace vexa::section {

// A format is usable when it holds "%s", then "=", then a second "%s", then a line feed, in that
// order. A null format counts as usable, since append_section then takes the default line format.
// For example, "%s = %s\n" passes and "%s=%s" fails for lack of the line feed.
bool format_usable(const char *szFormat) {
  if (!szFormat) return true;
  const char *p = std::strstr(szFormat, "%s");
  if (p) p = std::strchr(p + 2, '=');
  if (p) p = std::strstr(p + 1, "%s");
  if (p) p = std::strchr(p + 2, '\n');
  return p != nullptr;
}

}  // namespace vexa::section

// Returns 1 or 0; ERR_BAD_FORMAT is recorded only for 0.
extern "C" int VLIBCFileCheckFormat(const char *szFormat) {
  if (vexa::section::format_usable(szFormat)) return 1;
  VEXA_ERR(ERR_BAD_FORMAT);
  return 0;
}
