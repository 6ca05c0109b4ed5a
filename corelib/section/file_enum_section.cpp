// Listing the sections of a file: VLIBCFileEnumSection.
#include <new>
#include <string>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/section_text.h"
#include "corelib/internal/text_lines.h"

namespace {
// Header lines are read into a buffer of this size (line feed included).
constexpr std::size_t kHeaderMax = 1024;
}  // namespace

extern "C" int VLIBCFileEnumSection(const char *szPath, PVLIBSZLIST *ppList) {
  VEXA_CHECK(szPath && ppList && *ppList, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  src.close();
  vexa::TextLines lines(src.text());
  std::string_view line;
  std::string name;
  while (lines.next(line)) {
    if (!vexa::section::is_header(line)) continue;
    if (line.size() >= kHeaderMax) return -1;  // too long for the header buffer
    try {
      name.assign(vexa::section::listed_name(line));
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    if (VLIBCSzListPush(ppList, name.c_str()) < 0) return -1;
  }
  return (*ppList)->nItem;
}
