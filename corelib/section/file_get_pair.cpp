// Reading every key-value pair of a file: VLIBCFileGetPair.
#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/sep_pair.h"
#include "corelib/internal/text_lines.h"

// Every line of the whole file that is not a comment goes to add_pair, whatever section it lies
// in. The first line rejected stops the read with -1, and the pairs added before it stay in the
// hash. The returned count is the hash's total, so it includes entries that were there before the
// call.
extern "C" int VLIBCFileGetPair(const char *szPath, PVLIBSZHASH *ppHash) {
  VEXA_CHECK(szPath && ppHash && *ppHash, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  src.close();
  vexa::TextLines lines(src.text());
  std::string_view line;
  while (lines.next(line)) {
    if (vexa::is_comment_line(line)) continue;
    if (!vexa::section::add_pair(ppHash, line)) return -1;
  }
  return (*ppHash)->nEntry;
}
