// Creating and freeing string hashes.
#include <climits>
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szhash.h"

namespace vexa::szhash {

PVLIBSZHASH create(int nSlot, int cbPool) {
  // The sum is done in 64 bits so no product can wrap; any total above INT_MAX is refused as out
  // of memory.
  const unsigned long long bytes = offsetof(VLIBSZHASH, slots) +
                                   static_cast<unsigned long long>(nSlot) * sizeof(VLIBSZHASH_SLOT) +
                                   static_cast<unsigned long long>(cbPool);
  // calloc zeroes the block, so every slot starts with a null key, which means empty.
  void *mem = bytes > static_cast<unsigned long long>(INT_MAX) ? nullptr : std::calloc(1, bytes);
  if (!mem) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  auto *h = static_cast<PVLIBSZHASH>(mem);
  h->cbPool = cbPool;
  h->cbPoolFree = cbPool;
  h->nSlot = nSlot;
  h->nEntry = 0;
  h->pNextFree = pool_start(h);
  return h;
}

}  // namespace vexa::szhash

extern "C" {

PVLIBSZHASH VLIBCSzHashAlloc(int cbPool) {
  using namespace vexa::szhash;
  // A pool below kMinPool is raised to it; the slot count is always kDefaultSlots.
  return create(kDefaultSlots, cbPool < kMinPool ? kMinPool : cbPool);
}

// Header, slots and pool are one block, so a single free releases everything.
void VLIBCSzHashFree(PVLIBSZHASH pHash) { std::free(pHash); }

}  // extern "C"
