// Finding a text in a string list ignoring letter case (Unicode).
#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"
#include "corelib/internal/unicode.h"

extern "C" int VLIBCSzListCaseFind(const VLIBSZLIST *pList, const char *szText) {
  using namespace vexa::szlist;
  VEXA_CHECK(pList && szText, -1);
  VEXA_CHECK(order_of(pList->nSortType) != Order::Bytes, -1);
  // An item equal to the text collates as 0 after both are upper-cased; a
  // text that cannot be upper-cased equals nothing.
  vexa::unicode::Upper8 needle;
  if (!vexa::unicode::upper_utf8(szText, needle)) return -1;
  for (int i = 0; i < pList->nItem; ++i) {
    if (is_hole(pList, i)) continue;
    vexa::unicode::Upper8 item;
    if (vexa::unicode::upper_utf8(pList->pszItem[i], item) &&
        vexa::unicode::collate(item.view(), needle.view()) == 0) {
      return i;
    }
  }
  return -1;
}
