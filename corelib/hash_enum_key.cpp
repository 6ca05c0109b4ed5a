// Listing the keys of a string hash in slot order.
#include <vlibc/list.h>

#include "corelib/internal/szhash.h"
#include "corelib/internal/szlist.h"

extern "C" int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, PVLIBSZLIST *ppList) {
  if (!pHash) return -1;
  if (pHash->nEntry == 0) return 0;
  int count = 0;
  for (int i = 0; i < pHash->nSlot; ++i) {
    const char *key = pHash->slots[i].szKey;
    if (!key) continue;
    ++count;
    // Each key is first offered to try_append; VLIBCSzListPush takes it only when that fails or no
    // list exists yet.
    if (ppList && (!*ppList || vexa::szlist::try_append(*ppList, key) < 0) &&
        VLIBCSzListPush(ppList, key) < 0) {
      return -1;
    }
  }
  // The count is the same with or without a list.
  return count;
}
