// Internals of the string list: block shape, storing texts, orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vlibc/list.h>

namespace vexa::szlist {

inline constexpr int kMinBlock = 512;
inline constexpr int kHeader = static_cast<int>(offsetof(VLIBSZLIST, pszItem));
inline constexpr int kPtr = static_cast<int>(sizeof(char *));

inline char *block_end(VLIBSZLIST *l) { return reinterpret_cast<char *>(l) + l->cbBlock; }
inline const char *block_end(const VLIBSZLIST *l) {
  return reinterpret_cast<const char *>(l) + l->cbBlock;
}
inline bool is_hole(const VLIBSZLIST *l, int i) { return l->pszItem[i] == l->pEmpty; }

inline bool inside(const VLIBSZLIST *l, const void *p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= reinterpret_cast<std::uintptr_t>(l) &&
         a < reinterpret_cast<std::uintptr_t>(block_end(l));
}

enum class Order { None, Bytes, NoCase };

// The order a sort mode asks for; bytes win when both bits are set.
inline Order order_of(int mode) {
  if (mode & LIST_SORT_BYTES) return Order::Bytes;
  if (mode & LIST_SORT_NOCASE) return Order::NoCase;
  return Order::None;
}

// Bytes a text of length len takes below pLow. An empty text never ends on
// the block's last byte: an item there would read as a hole.
inline long long text_bytes(const VLIBSZLIST *l, std::size_t len) {
  return static_cast<long long>(len) + 1 + (len == 0 && l->pLow == block_end(l) ? 1 : 0);
}

// Copies the text below pLow (room checked by the caller) and returns it.
inline char *store_text(VLIBSZLIST *l, const char *text, std::size_t len) {
  char *p = l->pLow - text_bytes(l, len);
  std::memcpy(p, text, len + 1);
  l->cbFree -= static_cast<int>(l->pLow - p);
  l->pLow = p;
  return p;
}

// Resets an allocated block of cbBlock bytes to an empty unsorted list.
inline void init(VLIBSZLIST *l, int cbBlock) {
  l->cbBlock = cbBlock;
  l->nItem = 0;
  l->cbFree = cbBlock - kHeader;
  l->nSortType = 0;
  l->pLow = block_end(l);
  l->pEmpty = l->pLow - 1;
  *l->pEmpty = '\0';
}

// The common case of a push, without the general insertion's set-up: a copy
// of text appended after the last item of an unsorted list whose block has
// room for it (the same bytes and fields VLIBCSzListInsert leaves). Returns
// the new item's index, or -1 when the general insertion must run instead: a
// sorted list, a text inside the block, or no room.
inline int try_append(VLIBSZLIST *l, const char *text) {
  if (order_of(l->nSortType) != Order::None || inside(l, text)) return -1;
  const std::size_t len = std::strlen(text);
  if (static_cast<long long>(l->cbFree) < text_bytes(l, len) + kPtr) return -1;
  char *p = store_text(l, text, len);
  l->pszItem[l->nItem] = p;
  l->cbFree -= kPtr;
  return l->nItem++;
}

// New empty list of exactly cbBlock bytes; NULL with ERR_OUT_OF_MEMORY.
PVLIBSZLIST create(long long cbBlock);

void remove_holes(VLIBSZLIST *l);

// Total order of two texts: byte order, or the case-insensitive Unicode
// order where texts that cannot be compared (invalid UTF-8) follow all
// others in byte order.
int compare(Order order, const char *a, const char *b);

// First position whose item is not below text in the list's order.
int lower_bound(const VLIBSZLIST *l, Order order, const char *text);

// Copies text into copy and points text at it; false with ERR_OUT_OF_MEMORY.
bool copy_text(const char *&text, std::string &copy);

// Text that points into the list's own block is copied first, since a moved
// block would leave it dangling. False with ERR_OUT_OF_MEMORY.
inline bool detach(const VLIBSZLIST *l, const char *&text, std::string &copy) {
  return !inside(l, text) || copy_text(text, copy);
}

}  // namespace vexa::szlist
