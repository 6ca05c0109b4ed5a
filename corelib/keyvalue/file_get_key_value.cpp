// Reading one key of a key-value file.
#include <cstring>

#include <vlibc/keyvalue.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/keyvalue_line.h"
#include "corelib/internal/read_text.h"
#include "corelib/internal/rewrite.h"

// Copies szKey's value from a key-value file into szValue with a terminating zero and returns the
// bytes that takes; a NULL szValue with cbValue 0 only measures. No match, or a deciding line
// without value, gives 0 with ERR_NOT_FOUND; bad arguments, an unreadable file or a short buffer
// give -1.
extern "C" int VLIBCFileGetKeyValue(const char *szPath, const char *szKey, char *szValue,
                                    int cbValue, int flags) {
  VEXA_CHECK(szPath && szKey && flags >= 0 && cbValue >= 0 && (szValue || cbValue == 0), -1);

  vexa::SourceFile src;
  if (!vexa::read_text(src, szPath, ERR_FILE_OPEN)) return -1;
  src.close();

  // With VLIBC_KV_LAST every match is visited, so the last line with a value wins.
  const bool last = (flags & VLIBC_KV_LAST) != 0;
  bool found = false;
  std::string_view value;
  vexa::kv::for_each_match(src.text(), szKey, [&](const char *, const char *,
                                                  const vexa::kv::Line &line) {
    if (line.has_value) {
      found = true;
      value = line.value;
    }
    // Without the flag the first matching line decides, with or without value.
    return last;
  });

  if (!found) {
    VEXA_ERR(ERR_NOT_FOUND);
    return 0;
  }
  const std::size_t need = value.size() + 1;
  if (szValue) {
    // For example, value "abc" needs 4 bytes, so cbValue 3 fails.
    if (need > static_cast<std::size_t>(cbValue)) {
      VEXA_ERR(ERR_BUFFER_TOO_SMALL);
      return -1;
    }
    std::memcpy(szValue, value.data(), value.size());
    szValue[value.size()] = '\0';
  }
  return static_cast<int>(need);
}
