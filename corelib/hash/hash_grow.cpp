// Growth of a string hash: more slots before the table is three-quarters
// full, a larger pool when the strings do not fit. A rebuild stores the live
// keys and values compactly in slot order and drops removed slots.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "corelib/internal/diag.h"
#include "corelib/internal/szhash.h"

namespace vexa::szhash {
namespace {

// Next slot count of a crowded table: 31, 119, 471, ...
long long grown_slots(int n) {
  long long next = 4LL * n - 5;
  return next > n ? next : n + 1LL;  // tiny tables still gain a slot
}

bool rebuild(PVLIBSZHASH *pp, long long nSlot, long long cbPool) {
  if (nSlot > INT_MAX || cbPool > INT_MAX) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  const VLIBSZHASH *old = *pp;
  PVLIBSZHASH h = create(static_cast<int>(nSlot), static_cast<int>(cbPool));
  if (!h) return false;
  for (int i = 0; i < old->nSlot; ++i) {
    const VLIBSZHASH_SLOT &s = old->slots[i];
    if (!s.szKey) continue;
    bool present;
    int slot = find_set_slot(h, s.szKey, &present);
    place(h, slot, s.szKey, std::strlen(s.szKey), s.szValue, std::strlen(s.szValue));
  }
  std::free(*pp);
  *pp = h;
  return true;
}

}  // namespace

bool make_room(PVLIBSZHASH *pp, long long needed) {
  const VLIBSZHASH *h = *pp;
  const int free_slots = h->nSlot - h->nEntry;
  const bool crowded = static_cast<double>(free_slots) / h->nSlot < 0.25;
  const long long nSlot = crowded ? grown_slots(h->nSlot) : h->nSlot;
  if (needed < h->cbPoolFree) {
    return crowded ? rebuild(pp, nSlot, h->cbPool) : true;
  }
  const long long average = h->nEntry > 0 ? h->cbPool / h->nEntry : needed;
  const long long cbPool =
      h->cbPool + needed + static_cast<long long>(h->nSlot - h->nEntry) * average;
  return rebuild(pp, nSlot, cbPool);
}

}  // namespace vexa::szhash
