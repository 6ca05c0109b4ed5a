// Reading one section into a string hash: VLIBCFileGetSection.
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/sep_pair.h"
#include "corelib/internal/text_lines.h"

// Only the first header naming szSection is used. The lines after it go to add_pair until
// ends_body_for_reading reports the end of the body or the text runs out.
extern "C" int VLIBCFileGetSection(const char *szPath, const char *szSection,
                                   PVLIBSZHASH *ppHash) {
  VEXA_CHECK(szPath && szSection && ppHash && *ppHash, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  src.close();
  vexa::TextLines lines(src.text());
  std::string_view line;
  bool found = false;
  while (lines.next(line)) {
    if (vexa::section::names_section(line, szSection)) {
      found = true;
      break;
    }
  }
  // A missing section is not an error: the hash comes back unchanged with its current count, which
  // is 0 for a hash that started empty.
  if (!found) return (*ppHash)->nEntry;
  while (lines.next(line) && !vexa::section::ends_body_for_reading(line)) {
    // If add_pair rejects a line, the whole call returns -1, but the pairs already added stay in
    // the hash.
    if (!vexa::section::add_pair(ppHash, line)) return -1;
  }
  return (*ppHash)->nEntry;
}
