// Doubling a string list's block. The strings are stored again from the new
// block's end downward in item order, so dead bytes left by removals go away.
#include <algorithm>
#include <cstdlib>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"

namespace {

using namespace vexa::szlist;

// Number of zero bytes in [p, end): sixteen byte counters, each taking at
// most 255 rows of the area before they are added up (a loop compilers turn
// into vector code).
std::size_t count_zeros(const char *p, const char *end) {
  constexpr std::size_t kLanes = 16, kRows = 255;
  std::size_t n = 0;
  while (static_cast<std::size_t>(end - p) >= kLanes) {
    const std::size_t rows = std::min(static_cast<std::size_t>(end - p) / kLanes, kRows);
    unsigned char lane[kLanes] = {};
    for (std::size_t r = 0; r < rows; ++r, p += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) lane[k] += p[k] == '\0' ? 1 : 0;
    }
    for (unsigned char c : lane) n += c;
  }
  for (; p < end; ++p) n += *p == '\0' ? 1 : 0;
  return n;
}

// The usual shape of a growing list: its strings lie in item order from the
// block's end downward, one right below the other, with no dead bytes. Then
// storing them again one by one gives the same bytes as moving the whole
// string area at once, which this does. False (nothing of `to` changed but
// its item array) when the list has another shape; the caller stores the
// strings one by one then.
bool move_packed_strings(const VLIBSZLIST *from, VLIBSZLIST *to) {
  const char *const end = block_end(from);
  const std::ptrdiff_t shift = block_end(to) - end;
  const char *expected = end;  // where the next string must end
  int strings = 0;
  bool empty_at_end = false;  // an empty first string takes two bytes
  for (int i = 0; i < from->nItem; ++i) {
    if (is_hole(from, i)) {
      to->pszItem[i] = to->pEmpty;
      continue;
    }
    const char *p = from->pszItem[i];
    if (p >= expected || p < from->pLow || expected[-1] != '\0') return false;
    if (strings == 0 && expected - p == 2 && p[0] == '\0') empty_at_end = true;
    to->pszItem[i] = const_cast<char *>(p) + shift;
    expected = p;
    ++strings;
  }
  if (expected != from->pLow) return false;
  // Each string ends with its zero where the next one begins; no other zero
  // in the area means that each string is as long as the room it takes.
  const std::size_t bytes = static_cast<std::size_t>(end - expected);
  if (count_zeros(expected, end) !=
      static_cast<std::size_t>(strings) + (empty_at_end ? 1 : 0)) {
    return false;
  }
  if (bytes > 0) {
    char *low = to->pLow - bytes;
    std::memcpy(low, expected, bytes);
    to->pLow = low;
    to->cbFree -= static_cast<int>(bytes);
  }
  return true;
}

}  // namespace

extern "C" PVLIBSZLIST VLIBCSzListExpand(PVLIBSZLIST pList) {
  VEXA_CHECK(pList, nullptr);
  PVLIBSZLIST l = create(2LL * pList->cbBlock);
  if (!l) return nullptr;
  l->nSortType = pList->nSortType;
  l->nItem = pList->nItem;
  l->cbFree -= pList->nItem * kPtr;
  if (!move_packed_strings(pList, l)) {
    for (int i = 0; i < pList->nItem; ++i) {
      l->pszItem[i] = is_hole(pList, i)
                          ? l->pEmpty
                          : store_text(l, pList->pszItem[i], std::strlen(pList->pszItem[i]));
    }
  }
  std::free(pList);
  return l;
}
