// Copying texts into the fixed-size fields and buffers of the scheduler's
// records: a longer text is cut, the result is always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vexa::sched {

inline void copy_text(char *dst, std::size_t size, std::string_view src) {
  if (size == 0) return;
  std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

template <std::size_t N> void copy_text(char (&dst)[N], std::string_view src) {
  copy_text(dst, N, src);
}

// The text of a fixed-size field up to its terminator (or its whole size).
template <std::size_t N> std::string_view field_text(const char (&field)[N]) {
  return {field, ::strnlen(field, N)};
}

}  // namespace vexa::sched
