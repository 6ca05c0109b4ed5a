// Finding a text in a string list ignoring letter case (Unicode).
#include <optional>
#include <string>

#include "internal/diag.h"
#include "internal/szlist.h"
#include "internal/unicode.h"

extern "C" int VLIBCSzListCaseFind(const VLIBSZLIST *pList, const char *szText) {
  using namespace vexa::szlist;
  VEXA_CHECK(pList && szText, -1);
  VEXA_CHECK(order_of(pList->nSortType) != Order::Bytes, -1);
  // An item equal to the text compares as 0 after both are upper-cased; a
  // text that cannot be upper-cased equals nothing.
  std::optional<std::u16string> needle = vexa::unicode::upper_utf8(szText);
  if (!needle || !vexa::unicode::collator()) return -1;
  for (int i = 0; i < pList->nItem; ++i) {
    if (is_hole(pList, i)) continue;
    std::optional<std::u16string> item = vexa::unicode::upper_utf8(pList->pszItem[i]);
    if (item && vexa::unicode::collate(*item, *needle) == 0) return i;
  }
  return -1;
}
