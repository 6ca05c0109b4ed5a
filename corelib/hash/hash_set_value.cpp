// Setting a key of a string hash.
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/szhash.h"

namespace {

// Key or value taken from this very hash: copied first, since a rebuild frees
// the block it points into.
bool detach(const VLIBSZHASH *h, const char *&text, std::string &copy) {
  if (!vexa::szhash::inside(h, text)) return true;
  try {
    copy.assign(text);
  } catch (const std::bad_alloc &) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return false;
  }
  text = copy.c_str();
  return true;
}

}  // namespace

extern "C" int VLIBCSzHashSetValue(PVLIBSZHASH *ppHash, const char *szKey, const char *szValue) {
  using namespace vexa::szhash;
  if (!ppHash || !*ppHash || !szKey || !szValue) return -1;
  PVLIBSZHASH h = *ppHash;
  std::string key_copy, value_copy;
  if (!detach(h, szKey, key_copy) || !detach(h, szValue, value_copy)) return -1;
  const std::size_t klen = std::strlen(szKey);
  const std::size_t vlen = std::strlen(szValue);
  if (klen + vlen + 2 > static_cast<std::size_t>(INT_MAX)) {
    VEXA_ERR(ERR_OUT_OF_MEMORY);
    return -1;
  }

  bool present;
  int slot = find_set_slot(h, szKey, &present);
  if (present) {
    char *old = h->slots[slot].szValue;
    if (std::strlen(old) >= vlen) {
      std::memmove(old, szValue, vlen + 1);
      return slot;
    }
    if (!make_room(ppHash, static_cast<long long>(vlen) + 1)) return -1;
    if (*ppHash != h) {
      h = *ppHash;
      slot = find_key(h, szKey);
    }
    char *v = h->pNextFree;
    std::memcpy(v, szValue, vlen + 1);
    h->slots[slot].szValue = v;
    h->pNextFree += vlen + 1;
    h->cbPoolFree -= static_cast<int>(vlen + 1);
    return slot;
  }

  if (!make_room(ppHash, static_cast<long long>(klen + vlen) + 2)) return -1;
  if (*ppHash != h) {
    h = *ppHash;
    slot = find_set_slot(h, szKey, &present);
  }
  if (slot < 0) return -1;  // no free slot; cannot happen after the growth rule
  place(h, slot, szKey, klen, szValue, vlen);
  return slot;
}
