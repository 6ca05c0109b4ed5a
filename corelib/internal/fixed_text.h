// Texts kept in the fixed-size fields of the system's records: a longer text
// is cut to the field, which always ends with its terminator.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vexa {

inline void copy_cut(char *dst, std::size_t size, std::string_view text) {
  if (size == 0) return;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

template <std::size_t N> void copy_cut(char (&dst)[N], std::string_view text) {
  copy_cut(dst, N, text);
}

// The text of a field up to its terminator, or its whole size when a
// caller's record lacks one.
template <std::size_t N> std::string_view field(const char (&src)[N]) {
  return {src, ::strnlen(src, N)};
}

}  // namespace vexa
