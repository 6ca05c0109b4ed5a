// A string hash of an exact shape (slot count and pool size).
#include "corelib/internal/diag.h"
#include "corelib/internal/szhash.h"

extern "C" PVLIBSZHASH VLIBCSzHashAllocator(int nSlot, int cbPool) {
  VEXA_CHECK(nSlot > 0 && cbPool >= 0, nullptr);
  return vexa::szhash::create(nSlot, cbPool);
}
