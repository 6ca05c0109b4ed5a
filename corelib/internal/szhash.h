// Internals of the string hash: block shape, hash function, probing, growth.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <vlibc/hash.h>

namespace vexa::szhash {

inline constexpr int kDefaultSlots = 31;
inline constexpr int kMinPool = 512;

inline char *pool_start(VLIBSZHASH *h) { return reinterpret_cast<char *>(h->slots + h->nSlot); }
inline const char *pool_start(const VLIBSZHASH *h) {
  return reinterpret_cast<const char *>(h->slots + h->nSlot);
}
inline const char *block_end(const VLIBSZHASH *h) { return pool_start(h) + h->cbPool; }

// True when p points into the hash's own block (a key or value the caller
// took from this hash).
inline bool inside(const VLIBSZHASH *h, const void *p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= reinterpret_cast<std::uintptr_t>(h) &&
         a < reinterpret_cast<std::uintptr_t>(block_end(h));
}

// Sum of the key's 32-bit little-endian words (the last one zero-padded),
// with wrap-around; the slot is that sum modulo the slot count.
inline std::uint32_t key_sum(std::string_view key) {
  std::uint32_t sum = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(key.data());
  std::size_t n = key.size();
  for (; n >= 4; n -= 4, p += 4) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      sum += w;
    } else {
      sum += std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
             std::uint32_t(p[3]) << 24;
    }
  }
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < n; ++i) last |= std::uint32_t(p[i]) << (8 * i);
  return sum + last;
}

inline int home_slot(std::string_view key, int nSlot) {
  return static_cast<int>(key_sum(key) % static_cast<std::uint32_t>(nSlot));
}

// Slot holding szKey, or -1.
inline int find_key(const VLIBSZHASH *h, const char *szKey) {
  const int n = h->nSlot;
  const int start = home_slot(szKey, n);
  int i = start;
  do {
    const VLIBSZHASH_SLOT &s = h->slots[i];
    if (s.szKey) {
      if (std::strcmp(s.szKey, szKey) == 0) return i;
    } else if (!s.szValue) {
      return -1;  // empty slot: the key is absent
    }
    if (++i == n) i = 0;
  } while (i != start);
  return -1;
}

// Slot for setting szKey: its own slot (*present = true), else the first
// removed or empty slot on its probe path; -1 when the table has no room.
inline int find_set_slot(const VLIBSZHASH *h, const char *szKey, bool *present) {
  const int n = h->nSlot;
  const int start = home_slot(szKey, n);
  int first_free = -1;
  int i = start;
  *present = false;
  do {
    const VLIBSZHASH_SLOT &s = h->slots[i];
    if (s.szKey) {
      if (std::strcmp(s.szKey, szKey) == 0) {
        *present = true;
        return i;
      }
    } else if (!s.szValue) {
      return first_free >= 0 ? first_free : i;
    } else if (first_free < 0) {
      first_free = i;
    }
    if (++i == n) i = 0;
  } while (i != start);
  return first_free;
}

// Copies key and value to the pool's next free bytes and points slot i at them.
// The caller has made room for klen + vlen + 2 bytes.
inline void place(VLIBSZHASH *h, int i, const char *key, std::size_t klen, const char *value,
                  std::size_t vlen) {
  char *k = h->pNextFree;
  std::memcpy(k, key, klen + 1);
  char *v = k + klen + 1;
  std::memcpy(v, value, vlen + 1);
  h->slots[i].szKey = k;
  h->slots[i].szValue = v;
  h->pNextFree = v + vlen + 1;
  h->cbPoolFree -= static_cast<int>(klen + vlen + 2);
  ++h->nEntry;
}

// New zero-filled hash of the given shape; NULL with ERR_OUT_OF_MEMORY.
PVLIBSZHASH create(int nSlot, int cbPool);

// Applies the growth rule before adding `needed` pool bytes: may rebuild the
// hash with more slots and/or a larger pool and update *pp. False (with
// ERR_OUT_OF_MEMORY, hash unchanged) when the new block cannot be had.
bool make_room(PVLIBSZHASH *pp, long long needed);

}  // namespace vexa::szhash
