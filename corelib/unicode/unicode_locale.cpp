// The collation locale of the process, for both implementations of the
// case mapping and the collation.
#include <cstring>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

const char *g_locale = "";   // root locale
bool g_locale_checked = false;

constexpr const char *kLocales[] = {"",      "de_DE", "en_US", "es_ES",      "fr_FR",       "it_IT",
                                    "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE"};

}  // namespace

const char *collation_locale() { return g_locale; }

bool check_locale() {
  if (g_locale_checked) return true;
  for (const char *name : kLocales) {
    if (std::strcmp(name, g_locale) == 0) {
      g_locale_checked = true;
      return true;
    }
  }
  VEXA_ERR(ERR_NOT_FOUND);
  return false;
}

}  // namespace vexa::unicode
