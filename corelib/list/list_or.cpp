// Union of two string lists.
#include <algorithm>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

namespace {

using vexa::szlist::Order;

// A sorted list is searched by binary search in its own order, without skipping holes; an unsorted
// one is scanned with the given order, skipping holes.
bool contains(const VLIBSZLIST *l, Order order, const char *text) {
  using namespace vexa::szlist;
  const Order own = order_of(l->nSortType);
  if (own != Order::None) {
    int i = lower_bound(l, own, text);
    return i < l->nItem && compare(own, l->pszItem[i], text) == 0;
  }
  for (int i = 0; i < l->nItem; ++i) {
    if (!is_hole(l, i) && compare(order, l->pszItem[i], text) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" PVLIBSZLIST VLIBCSzListOr(PVLIBSZLIST *ppFirst, const VLIBSZLIST *pSecond, int mode) {
  using namespace vexa::szlist;
  VEXA_CHECK(ppFirst && *ppFirst && pSecond, nullptr);
  const Order first = order_of((*ppFirst)->nSortType);
  const Order second = order_of(pSecond->nSortType);
  // Two sorted lists must share an order; an unsorted list takes the other's order for duplicate
  // checks, and two unsorted lists compare by bytes.
  VEXA_CHECK(first == Order::None || second == Order::None || first == second, nullptr);
  const Order order = first != Order::None ? first : second != Order::None ? second : Order::Bytes;
  // Without LIST_OR_NEW the first list itself grows and may be replaced by a bigger block.
  const bool in_place = !(mode & LIST_OR_NEW);

  PVLIBSZLIST result;
  if (in_place) {
    result = *ppFirst;
    remove_holes(result);
    // United with itself, the first list comes back without holes and with its duplicates kept.
    if (result == pSecond) return result;  // a list united with itself
  } else {
    const VLIBSZLIST *src = *ppFirst;
    // Sized to the bytes both lists use, at least kMinBlock. Example: cbBlock 1024 with cbFree
    // 600, and 2048 with cbFree 1800, give 424 + 248 = 672.
    const long long used = static_cast<long long>(src->cbBlock) - src->cbFree +
                           pSecond->cbBlock - pSecond->cbFree;
    result = create(std::max<long long>(used, kMinBlock));
    if (!result) return nullptr;
    result->nSortType = src->nSortType;
    // The first list's duplicates are kept; only items of the second list are checked against the
    // result.
    for (int i = 0; i < src->nItem; ++i) {
      if (is_hole(src, i)) continue;
      if (VLIBCSzListPush(&result, src->pszItem[i]) < 0) {
        VLIBCSzListFree(result);
        return nullptr;
      }
    }
  }

  for (int i = 0; i < pSecond->nItem; ++i) {
    const char *text = pSecond->pszItem[i];
    // Items already present are skipped, including repeats within the second list once one copy is
    // pushed.
    if (is_hole(pSecond, i) || contains(result, order, text)) continue;
    int pushed = VLIBCSzListPush(&result, text);
    // Updated before the error check, so the caller's pointer never stays on a block freed by an
    // expansion.
    if (in_place) *ppFirst = result;
    if (pushed < 0) {
      if (!in_place) VLIBCSzListFree(result);
      return nullptr;
    }
  }
  return result;
}
