// Writing a string hash as a section: VLIBCSzHash2File.
#include <cstdio>
#include <new>
#include <string>

#include <vlibc/section.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/line_format.h"
#include "corelib/internal/section_write.h"

namespace vexa::section {

// Writes "[name]\n" when a section name is given, then one formatted line per occupied slot. The
// lines follow slot order, and a null value is written as an empty string. A null hash yields only
// the header, and with both null nothing is appended.
void append_section(std::string &out, const char *szSection, const VLIBSZHASH *pHash,
                    const char *szFormat) {
  if (szSection) {
    out += '[';
    out += szSection;
    out += "]\n";
  }
  if (!pHash) return;
  const char *fmt = szFormat ? szFormat : kDefaultLineFormat;
  for (int i = 0; i < pHash->nSlot; ++i) {
    const VLIBSZHASH_SLOT &slot = pHash->slots[i];
    if (slot.szKey) append_formatted(out, fmt, slot.szKey, slot.szValue ? slot.szValue : "");
  }
}

}  // namespace vexa::section

// The format is checked before anything is built, so an unusable format writes nothing. The whole
// text is built in memory and passed to a single fwrite. An empty result, such as a null section
// with an empty hash, writes nothing and returns 0.
extern "C" int VLIBCSzHash2File(FILE *fp, const char *szSection, const VLIBSZHASH *pHash,
                                const char *szFormat) {
  VEXA_CHECK(fp, -1);
  // VLIBCFileCheckFormat records ERR_BAD_FORMAT, and ERR_BAD_PARAMETER is recorded after it.
  if (VLIBCFileCheckFormat(szFormat) != 1) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  std::string text;
  try {
    vexa::section::append_section(text, szSection, pHash, szFormat);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
    VEXA_ERR(ERR_FILE_WRITE);
    return -1;
  }
  return 0;
}
