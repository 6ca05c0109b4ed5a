// Packed list image: a byte copy of the list block in which pLow, pEmpty and
// every item pointer hold offsets from the start of the block. This is the
// form in which lists are stored as database values.
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

namespace {

// Offsets are written and read through memcpy: the fields hold numbers, not
// pointers, while the block is packed.
void put_offset(char **field, std::ptrdiff_t off) {
  auto v = static_cast<std::intptr_t>(off);
  std::memcpy(field, &v, sizeof v);
}

}  // namespace

extern "C" {

void *VLIBCListDBPack(const VLIBSZLIST *pList, int cbImage) {
  VEXA_CHECK(pList && cbImage >= pList->cbBlock, nullptr);
  auto *image = static_cast<PVLIBSZLIST>(std::calloc(1, static_cast<std::size_t>(cbImage)));
  if (!image) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  std::memcpy(image, pList, static_cast<std::size_t>(pList->cbBlock));
  const char *base = reinterpret_cast<const char *>(pList);
  put_offset(&image->pLow, pList->pLow - base);
  put_offset(&image->pEmpty, pList->pEmpty - base);
  for (int i = 0; i < pList->nItem; ++i) put_offset(&image->pszItem[i], pList->pszItem[i] - base);
  return image;
}

}  // extern "C"
