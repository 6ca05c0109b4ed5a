// Reading one section into a string hash: VLIBCFileGetSection.
#include <new>
#include <string>

#include <vlibc/section.h>

#include "internal/diag.h"
#include "internal/read_text.h"
#include "internal/section_text.h"
#include "internal/sep_pair.h"
#include "internal/text_lines.h"

extern "C" int VLIBCFileGetSection(const char *szPath, const char *szSection,
                                   PVLIBSZHASH *ppHash) {
  // *ppHash must already exist; entries are added to it, so the returned count may include entries
  // held before the call.
  VEXA_CHECK(szPath && szSection && ppHash && *ppHash, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  // The file is closed at once; parsing works on the text held in memory.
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
  // A missing section is not a failure: the hash is left as it was and its count returned.
  if (!found) return (*ppHash)->nEntry;
  std::string key, value;
  while (lines.next(line) && !vexa::section::ends_body_for_reading(line)) {
    std::string_view k, v;
    if (!vexa::section::sep_pair(line, k, v)) continue;
    try {
      // The string_view pieces are copied into strings to get NUL-terminated values for the hash.
      key.assign(k);
      value.assign(v);
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    if (VLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) < 0) return -1;
  }
  return (*ppHash)->nEntry;
}
