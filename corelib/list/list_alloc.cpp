// Creating and freeing string lists.
#include <climits>
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

namespace vexa::szlist {

// Takes long long so that a doubled size can be checked against INT_MAX before the cast; larger
// sizes fail as out of memory.
PVLIBSZLIST create(long long cbBlock) {
  void *mem = cbBlock > INT_MAX ? nullptr : std::malloc(static_cast<std::size_t>(cbBlock));
  if (!mem) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  auto *l = static_cast<PVLIBSZLIST>(mem);
  init(l, static_cast<int>(cbBlock));
  return l;
}

}  // namespace vexa::szlist

extern "C" {

PVLIBSZLIST VLIBCSzListAlloc(int cbBlock) {
  using namespace vexa::szlist;
  // Smaller requests, including zero and negative ones, are raised to kMinBlock.
  return create(cbBlock < kMinBlock ? kMinBlock : cbBlock);
}

void VLIBCSzListFree(PVLIBSZLIST pList) { std::free(pList); }

}  // extern "C"
