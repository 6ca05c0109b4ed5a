// Reading an item of a string list.
#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

extern "C" const char *VLIBCSzListGet(const VLIBSZLIST *pList, int idx) {
  VEXA_CHECK(pList && idx >= 0 && idx < pList->nItem, nullptr);
  return pList->pszItem[idx];
}
