// Emptying a string hash: every key becomes a tombstone and the pool is
// reused from its start.
#include "corelib/internal/szhash.h"

extern "C" PVLIBSZHASH VLIBCSzHashClear(PVLIBSZHASH pHash) {
  if (!pHash) return nullptr;
  for (int i = 0; i < pHash->nSlot; ++i) pHash->slots[i].szKey = nullptr;
  pHash->pNextFree = vexa::szhash::pool_start(pHash);
  pHash->cbPoolFree = pHash->cbPool;
  pHash->nEntry = 0;
  return pHash;
}
