// Unpacking a stored list image (see list_db_pack.cpp for the format). The
// image comes from storage: every count and offset is checked before the
// block is used as a list.
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

namespace {

using vexa::szlist::kHeader;
using vexa::szlist::kPtr;

std::intptr_t get_offset(const unsigned char *image, std::size_t field_at) {
  std::intptr_t v;
  std::memcpy(&v, image + field_at, sizeof v);
  return v;
}

int get_int(const unsigned char *image, std::size_t field_at) {
  int v;
  std::memcpy(&v, image + field_at, sizeof v);
  return v;
}

}  // namespace

extern "C" PVLIBSZLIST VLIBCListDBUnpack(const void *pImage, int cbImage) {
  VEXA_CHECK(pImage && cbImage > kHeader, nullptr);
  const auto *image = static_cast<const unsigned char *>(pImage);
  const int cbBlock = get_int(image, offsetof(VLIBSZLIST, cbBlock));
  const int nItem = get_int(image, offsetof(VLIBSZLIST, nItem));
  VEXA_CHECK(cbBlock > kHeader && cbBlock <= cbImage, nullptr);
  VEXA_CHECK(nItem >= 0 && nItem <= (cbBlock - kHeader) / kPtr, nullptr);
  const std::intptr_t low = get_offset(image, offsetof(VLIBSZLIST, pLow));
  const std::intptr_t empty = get_offset(image, offsetof(VLIBSZLIST, pEmpty));
  const std::intptr_t items_end = kHeader + static_cast<std::intptr_t>(nItem) * kPtr;
  VEXA_CHECK(empty == cbBlock - 1 && image[empty] == 0, nullptr);
  VEXA_CHECK(low >= items_end && low <= cbBlock, nullptr);
  // The texts must fit where they stand: a list keeps each text once, so
  // together they take no more than the bytes from pLow to the block's end.
  // Items of an image may share bytes (one long text named many times);
  // growing the list stores each text on its own, and texts that take more
  // room than the block has would be written over the item array.
  std::size_t room = static_cast<std::size_t>(cbBlock - low);
  for (int i = 0; i < nItem; ++i) {
    const std::intptr_t off = get_offset(image, kHeader + static_cast<std::size_t>(i) * kPtr);
    VEXA_CHECK(off == empty || (off >= low && off < cbBlock), nullptr);  // the last byte ends every string
    if (off == empty) continue;
    const std::size_t bytes = ::strnlen(reinterpret_cast<const char *>(image) + off, room) + 1;
    VEXA_CHECK(bytes <= room, nullptr);
    room -= bytes;
  }

  auto *l = static_cast<PVLIBSZLIST>(std::malloc(static_cast<std::size_t>(cbBlock)));
  if (!l) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  std::memcpy(l, image, static_cast<std::size_t>(cbBlock));
  char *base = reinterpret_cast<char *>(l);
  l->pLow = base + low;
  l->pEmpty = base + empty;
  l->cbFree = static_cast<int>(low - items_end);
  for (int i = 0; i < nItem; ++i) {
    l->pszItem[i] = base + get_offset(image, kHeader + static_cast<std::size_t>(i) * kPtr);
  }
  return l;
}
