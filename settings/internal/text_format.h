// printf-style formatting into a std::string.
#pragma once

#include <cstdio>
#include <string>

namespace vexa::settings {

// Formats fmt with args into a std::string: a first snprintf measures the length, a second writes
// into a string of exactly that size, and a negative length gives an empty string.
template <typename... Args> std::string format(const char *fmt, Args... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

}  // namespace vexa::settings
