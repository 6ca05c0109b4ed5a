// Removing items of a string list. The text's bytes stay in the block, so
// the returned text is readable until the list is cleared, expanded or freed.
#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

extern "C" {

const char *VLIBCSzListRemove(PVLIBSZLIST pList, int idx) {
  using namespace vexa::szlist;
  VEXA_CHECK(pList && idx >= 0 && idx < pList->nItem, nullptr);
  const char *text = pList->pszItem[idx];
  std::memmove(&pList->pszItem[idx], &pList->pszItem[idx + 1],
               static_cast<std::size_t>(pList->nItem - idx - 1) * sizeof(char *));
  --pList->nItem;
  pList->cbFree += kPtr;
  return text;
}

const char *VLIBCSzListPop(PVLIBSZLIST pList) {
  VEXA_CHECK(pList, nullptr);
  return VLIBCSzListRemove(pList, pList->nItem - 1);
}

const char *VLIBCSzListShift(PVLIBSZLIST pList) { return VLIBCSzListRemove(pList, 0); }

}  // extern "C"
