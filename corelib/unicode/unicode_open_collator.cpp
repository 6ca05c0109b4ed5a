// The process's ICU collator (kept until the process ends) and the
// collation of two texts with it.
#include <unicode/ucol.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

UCollator *g_collator = nullptr;

UCollator *collator() {
  if (g_collator) return g_collator;
  if (!check_locale()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UCollator *c = ucol_open(collation_locale(), &err);
  if (U_FAILURE(err) || !c) {
    if (c) ucol_close(c);
    VEXA_ERR(ERR_FILE_OPEN);
    return nullptr;
  }
  g_collator = c;
  return g_collator;
}

}  // namespace

bool collation_ready() { return collator() != nullptr; }

int collate(std::string_view a, std::string_view b) {
  UCollator *c = collator();
  if (!c) return -2;
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &err);
  if (U_FAILURE(err)) {
    VEXA_ERR(ERR_GENERAL);
    return -2;
  }
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace vexa::unicode
