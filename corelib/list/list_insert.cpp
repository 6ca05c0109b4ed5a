// Inserting into a string list: at an index (holes fill a gap beyond the
// end), or at the text's place in a sorted list.
#include <climits>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

extern "C" {

int VLIBCSzListInsert(PVLIBSZLIST *ppList, int idx, const char *szText) {
  using namespace vexa::szlist;
  VEXA_CHECK(ppList && *ppList && szText && idx >= 0, -1);
  PVLIBSZLIST l = *ppList;
  std::string copy;
  if (!detach(l, szText, copy)) return -1;

  const Order order = order_of(l->nSortType);
  // In a sorted list the caller's idx is ignored and the text goes to its sorted place.
  if (order != Order::None) idx = lower_bound(l, order, szText);
  const std::size_t len = std::strlen(szText);
  // An index past the end is reached through holes. Example: nItem 3 and idx 5 give 2 holes and
  // three pointer slots, for indexes 3, 4 and 5.
  const int holes = idx > l->nItem ? idx - l->nItem : 0;
  const long long items = (1LL + holes) * kPtr;
  // Expands until free space covers the text and the pointer slots, doubling the block each time;
  // text_bytes is recomputed for the current block.
  for (;;) {
    const long long needed = text_bytes(l, len) + items;
    // A need above INT_MAX can never fit the int cbFree, so it fails as out of memory.
    if (needed > INT_MAX) {
      VEXA_ERR(ERR_OUT_OF_MEMORY);
      return -1;
    }
    if (l->cbFree >= needed) break;
    PVLIBSZLIST bigger = VLIBCSzListExpand(l);
    if (!bigger) return -1;
    *ppList = l = bigger;
  }

  char *p = store_text(l, szText, len);
  if (idx < l->nItem) {
    std::memmove(&l->pszItem[idx + 1], &l->pszItem[idx],
                 static_cast<std::size_t>(l->nItem - idx) * sizeof(char *));
    ++l->nItem;
  } else {
    for (int i = l->nItem; i < idx; ++i) l->pszItem[i] = l->pEmpty;
    l->nItem = idx + 1;
  }
  l->pszItem[idx] = p;
  // Only the pointer slots are taken here; the text's bytes went into the block in store_text.
  l->cbFree -= static_cast<int>(items);
  return idx;
}

// try_append is tried first; when it fails, or szText is null, Insert at the end is used, and
// Insert rejects a null text with -1.
int VLIBCSzListPush(PVLIBSZLIST *ppList, const char *szText) {
  VEXA_CHECK(ppList && *ppList, -1);
  if (szText) {
    const int idx = vexa::szlist::try_append(*ppList, szText);
    if (idx >= 0) return idx;
  }
  return VLIBCSzListInsert(ppList, (*ppList)->nItem, szText);
}

// In a sorted list the text still goes to its sorted place, not to the front.
int VLIBCSzListUnshift(PVLIBSZLIST *ppList, const char *szText) {
  return VLIBCSzListInsert(ppList, 0, szText);
}

}  // extern "C"
