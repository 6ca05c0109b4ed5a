// Orders of sorted string lists.
#include <new>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/szlist.h"
#include "corelib/internal/unicode.h"

namespace vexa::szlist {
namespace {

// Maps any value to -1, 0 or 1.
int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// Only NoCase goes through case_cmp; a result of -2 falls through to the rules below. Example: a
// valid text against one that fails valid_utf8 gives -1, so the valid text sorts first.
int compare(Order order, const char *a, const char *b) {
  if (order != Order::NoCase) return sign(std::strcmp(a, b));
  const int r = unicode::case_cmp(a, b);
  if (r != -2) return r;
  // Texts that cannot be compared go after all others, in byte order.
  const bool va = unicode::valid_utf8(a), vb = unicode::valid_utf8(b);
  if (va != vb) return va ? -1 : 1;
  return sign(std::strcmp(a, b));
}

// Binary search for the first index whose item is not less than text; it gives nItem when every
// item is smaller and expects items sorted by order.
int lower_bound(const VLIBSZLIST *l, Order order, const char *text) {
  int lo = 0, hi = l->nItem;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (compare(order, l->pszItem[mid], text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// On success text points into copy, so copy must outlive every use of text.
bool copy_text(const char *&text, std::string &copy) {
  try {
    copy.assign(text);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  text = copy.c_str();
  return true;
}

// Keeps the order of the remaining items; each removed hole returns one pointer slot to cbFree,
// while string bytes are not reclaimed.
void remove_holes(VLIBSZLIST *l) {
  int out = 0;
  for (int i = 0; i < l->nItem; ++i) {
    if (!is_hole(l, i)) l->pszItem[out++] = l->pszItem[i];
  }
  l->cbFree += (l->nItem - out) * kPtr;
  l->nItem = out;
}

}  // namespace vexa::szlist
