// Removing a key of a string hash: its slot becomes a tombstone, its strings
// stay in the pool as dead bytes until the next rebuild.
#include "corelib/internal/szhash.h"

extern "C" const char *VLIBCSzHashRemoveKey(PVLIBSZHASH pHash, const char *szKey) {
  if (!pHash || !szKey) return nullptr;
  int slot = vexa::szhash::find_key(pHash, szKey);
  if (slot < 0) return nullptr;
  pHash->slots[slot].szKey = nullptr;
  --pHash->nEntry;
  return pHash->slots[slot].szValue;
}
