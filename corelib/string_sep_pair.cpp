// Splitting one "key=value" line: VLIBCStrSepPair.
#include <cstring>
#include <new>
#include <string>

#include <vlibc/section.h>

#include "internal/diag.h"
#include "internal/sep_pair.h"
#include "internal/text_lines.h"
#include "internal/keyvalue_line.h"

namespace vexa::section {

// The line is first narrowed by c_view and then split at its first '='. The key and value are
// trimmed views into the caller's text, so they stay valid only as long as that text does. The
// value may be empty but the key may not: "a=" gives key "a" with an empty value, while "=x" and
// "abc" fail with ERR_BAD_PARAMETER.
bool sep_pair(std::string_view line, std::string_view &key, std::string_view &value) {
  line = c_view(line);
  auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return false;
  }
  key = vexa::kv::trim(line.substr(0, eq));
  if (key.empty()) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return false;
  }
  value = vexa::kv::trim(line.substr(eq + 1));
  return true;
}

}  // namespace vexa::section

// Pushes the key and then the value, returning 0. If the second push fails, -1 is returned and the
// key stays in the list.
extern "C" int VLIBCStrSepPair(const char *szLine, PVLIBSZLIST *ppList) {
  VEXA_CHECK(szLine && ppList && *ppList, -1);
  std::string_view key, value;
  // The char pointer becomes a string_view that ends at its zero.
  if (!vexa::section::sep_pair(szLine, key, value)) return -1;
  // Copies: the list may hold szLine itself, and pushing may move the block.
  std::string k, v;
  try {
    k.assign(key);
    v.assign(value);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (VLIBCSzListPush(ppList, k.c_str()) < 0 || VLIBCSzListPush(ppList, v.c_str()) < 0) return -1;
  return 0;
}
