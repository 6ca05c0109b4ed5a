// Reading a key of a string hash.
#include "corelib/internal/szhash.h"

extern "C" const char *VLIBCSzHashGetValue(const VLIBSZHASH *pHash, const char *szKey) {
  if (!pHash || !szKey) return nullptr;
  int slot = vexa::szhash::find_key(pHash, szKey);
  return slot < 0 ? nullptr : pHash->slots[slot].szValue;
}
