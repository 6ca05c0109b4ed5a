// Sorting a string list and removing its holes.
#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"
#include "corelib/internal/unicode.h"

namespace {

using vexa::szlist::Order;

void sort_bytes(VLIBSZLIST *l) {
  std::sort(l->pszItem, l->pszItem + l->nItem,
            [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}

// Each text is upper-cased once and the upper-cased forms are collated;
// texts that cannot be upper-cased (invalid UTF-8) go after all others in
// byte order, as in vexa::szlist::compare.
bool sort_nocase(VLIBSZLIST *l) {
  struct Key {
    const char *text;
    bool valid;
    std::string upper;
  };
  try {
    std::vector<Key> keys;
    keys.reserve(static_cast<std::size_t>(l->nItem));
    for (int i = 0; i < l->nItem; ++i) {
      vexa::unicode::Upper8 upper;
      const bool valid = vexa::unicode::upper_utf8(l->pszItem[i], upper);
      keys.push_back({l->pszItem[i], valid, valid ? std::string(upper.view()) : std::string()});
    }
    const bool collate = vexa::unicode::collation_ready();
    std::stable_sort(keys.begin(), keys.end(), [collate](const Key &a, const Key &b) {
      if (a.valid && b.valid) {
        if (collate) return vexa::unicode::collate(a.upper, b.upper) < 0;
        return std::strcmp(a.text, b.text) < 0;
      }
      if (a.valid || b.valid) return a.valid;
      return std::strcmp(a.text, b.text) < 0;
    });
    for (int i = 0; i < l->nItem; ++i) l->pszItem[i] = const_cast<char *>(keys[i].text);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

void VLIBCSzListSort(PVLIBSZLIST pList, int mode) {
  using namespace vexa::szlist;
  if (!pList) return;
  const Order want = order_of(mode);
  // A list already in the wanted order stays as it is; a list in another
  // order is sorted again, so searches and inserts stay correct.
  if (want != Order::None && want != order_of(pList->nSortType)) {
    remove_holes(pList);
    if (want == Order::Bytes) {
      sort_bytes(pList);
    } else if (!sort_nocase(pList)) {
      return;
    }
  }
  pList->nSortType = mode;
}

}  // extern "C"
