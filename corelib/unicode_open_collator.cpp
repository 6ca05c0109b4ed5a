// The collation locale and the process's collator (kept until the process ends).
#include <cstring>

#include <unicode/ucol.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/unicode.h"

namespace vexa::unicode {
namespace {

const char *g_locale = "";   // root locale
// Set once g_locale is found in kLocales, after which the list is not scanned again.
bool g_locale_checked = false;
UCollator *g_collator = nullptr;

constexpr const char *kLocales[] = {"",      "de_DE", "en_US", "es_ES",      "fr_FR",       "it_IT",
                                    "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE"};

}  // namespace

const char *collation_locale() { return g_locale; }

// Reports ERR_NOT_FOUND while g_locale is not listed, and checks again on each call until a match
// is found.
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

// Opened once on first use; a failed open reports ERR_FILE_OPEN and leaves g_collator null, so a
// later call tries again.
UCollator *collator() {
  if (g_collator) return g_collator;
  if (!check_locale()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UCollator *c = ucol_open(g_locale, &err);
  if (U_FAILURE(err) || !c) {
    if (c) ucol_close(c);
    VEXA_ERR(ERR_FILE_OPEN);
    return nullptr;
  }
  g_collator = c;
  return g_collator;
}

}  // namespace vexa::unicode
