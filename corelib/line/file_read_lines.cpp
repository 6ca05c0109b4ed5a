// Reading a file into a string list: VLIBCFileReadLines.
#include <new>
#include <string>

#include <vlibc/line.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/read_text.h"

namespace {
// Pieces are read as into a 1024-byte line buffer.
constexpr std::size_t kPieceMax = 1023;
}  // namespace

extern "C" int VLIBCFileReadLines(const char *szPath, PVLIBSZLIST *ppList) {
  VEXA_CHECK(szPath && ppList && *ppList, -1);
  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_WRITE)) return -1;
  src.close();
  std::string_view rest = src.text();
  std::string piece;
  // A piece ends after a line feed, which it keeps, or after 1023 bytes, whichever comes first, so
  // a longer line becomes several items. Example: 2500 bytes without a line feed give items of
  // 1023, 1023 and 454 bytes.
  while (!rest.empty()) {
    std::size_t n = std::min(rest.size(), kPieceMax);
    auto lf = rest.substr(0, n).find('\n');
    if (lf != std::string_view::npos) n = lf + 1;
    try {
      piece.assign(rest.substr(0, n));
    } catch (const std::bad_alloc &) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    rest.remove_prefix(n);
    if (VLIBCSzListPush(ppList, piece.c_str()) < 0) return -1;
  }
  // Success returns 0, not a count; an empty file adds nothing.
  return 0;
}
