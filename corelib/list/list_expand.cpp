// Doubling a string list's block. The strings are stored again from the new
// block's end downward in item order, so dead bytes left by removals go away.
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

extern "C" PVLIBSZLIST VLIBCSzListExpand(PVLIBSZLIST pList) {
  using namespace vexa::szlist;
  VEXA_CHECK(pList, nullptr);
  PVLIBSZLIST l = create(2LL * pList->cbBlock);
  if (!l) return nullptr;
  l->nSortType = pList->nSortType;
  l->nItem = pList->nItem;
  l->cbFree -= pList->nItem * kPtr;
  for (int i = 0; i < pList->nItem; ++i) {
    l->pszItem[i] = is_hole(pList, i) ? l->pEmpty
                                      : store_text(l, pList->pszItem[i], std::strlen(pList->pszItem[i]));
  }
  std::free(pList);
  return l;
}
