// Finding a text in a string list by byte comparison.
#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

extern "C" int VLIBCSzListFind(const VLIBSZLIST *pList, const char *szText) {
  using namespace vexa::szlist;
  VEXA_CHECK(pList && szText, -1);
  const Order order = order_of(pList->nSortType);
  // Lists sorted without case are rejected here; VLIBCSzListCaseFind handles those.
  VEXA_CHECK(order != Order::NoCase, -1);
  if (order == Order::Bytes) {
    // In a byte-sorted list equal items are adjacent from lower_bound on, so the scan stops at the
    // first unequal item and skips holes among the equal ones.
    for (int i = lower_bound(pList, order, szText); i < pList->nItem; ++i) {
      if (std::strcmp(pList->pszItem[i], szText) != 0) break;
      if (!is_hole(pList, i)) return i;
    }
    return -1;
  }
  // An unsorted list is scanned in full; the first equal item that is not a hole wins.
  for (int i = 0; i < pList->nItem; ++i) {
    if (!is_hole(pList, i) && std::strcmp(pList->pszItem[i], szText) == 0) return i;
  }
  return -1;
}
