// Emptying a string list; its sort mode stays.
#include "corelib/internal/szlist.h"

extern "C" PVLIBSZLIST VLIBCSzListClear(PVLIBSZLIST pList) {
  using namespace vexa::szlist;
  if (!pList) return nullptr;
  pList->nItem = 0;
  pList->pLow = block_end(pList);
  pList->cbFree = pList->cbBlock - kHeader;
  return pList;
}
