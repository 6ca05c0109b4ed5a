// Listing the keys of a string hash in slot order.
#include <climits>
#include <new>
#include <vector>

#include <vlibc/list.h>

#include "corelib/internal/szhash.h"
#include "corelib/internal/szlist.h"

namespace {

using namespace vexa::szlist;

// Pushes every key onto an unsorted list in one go: the block is first
// doubled as often as the pushes one by one would double it (the strings
// stored again at each doubling are then only the list's own, not the keys
// pushed so far), and the keys are then appended. The list ends up byte for
// byte as after the pushes one by one: the same block size, and its strings
// stored in item order from the end of the block. Returns the number of
// keys, or -1 (the list valid, possibly doubled, no key pushed) when the
// pushes one by one must run instead: a sorted list, a key inside the list's
// block, memory short.
int push_all(const VLIBSZHASH *h, PVLIBSZLIST *ppList) {
  PVLIBSZLIST l = *ppList;
  if (order_of(l->nSortType) != Order::None) return -1;
  std::vector<std::size_t> lens;
  try {
    lens.reserve(static_cast<std::size_t>(h->nEntry));
    for (int i = 0; i < h->nSlot; ++i) {
      const char *key = h->slots[i].szKey;
      if (!key) continue;
      if (inside(l, key)) return -1;
      lens.push_back(std::strlen(key));
    }
  } catch (const std::bad_alloc &) {
    return -1;
  }
  long long text = 0;
  for (std::size_t len : lens) text += static_cast<long long>(len) + 1;
  const long long items = static_cast<long long>(lens.size()) * kPtr;
  for (;;) {
    // An empty first key takes one more byte in a block that holds no text yet.
    const long long extra = !lens.empty() && lens[0] == 0 && l->pLow == block_end(l) ? 1 : 0;
    if (text + items + extra > INT_MAX) return -1;
    if (l->cbFree >= text + items + extra) break;
    PVLIBSZLIST bigger = VLIBCSzListExpand(l);
    if (!bigger) return -1;
    *ppList = l = bigger;
  }
  std::size_t k = 0;
  for (int i = 0; i < h->nSlot; ++i) {
    const char *key = h->slots[i].szKey;
    if (!key) continue;
    l->pszItem[l->nItem++] = store_text(l, key, lens[k++]);
    l->cbFree -= kPtr;
  }
  return static_cast<int>(lens.size());
}

}  // namespace

extern "C" int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, PVLIBSZLIST *ppList) {
  if (!pHash) return -1;
  if (pHash->nEntry == 0) return 0;
  if (ppList && *ppList) {
    const int n = push_all(pHash, ppList);
    if (n >= 0) return n;
  }
  int count = 0;
  for (int i = 0; i < pHash->nSlot; ++i) {
    const char *key = pHash->slots[i].szKey;
    if (!key) continue;
    ++count;
    if (ppList && VLIBCSzListPush(ppList, key) < 0) return -1;
  }
  return count;
}
