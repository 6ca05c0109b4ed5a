// Reading rules of key-value lines, shared by the key-value operations.
//
//   - A line whose very first character is '#' or ';' is a comment.
//   - Leading '=' are skipped; the key part runs up to the next '=' (or the
//     whole line without its line break when there is none).
//   - Key and value are trimmed: blanks (space, tab, CR, LF) on both ends, then
//     one pair of enclosing double quotes when at least two characters remain.
//   - The value is the rest of the line after that '='; an empty rest (or only
//     the line break) means "no value", blanks only mean "empty value".
//   - A line is text up to its first NUL byte, as C string functions see it;
//     bytes after a NUL are never part of a key or value (but a rewrite
//     copies them unchanged).
//   - The line break is "\n" or "\r\n".
#pragma once

#include <bit>
#include <cstring>
#include <string_view>

namespace vexa::kv {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks off both ends, then one pair of enclosing double quotes.
inline std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

inline bool is_comment(std::string_view line) {
  return !line.empty() && (line[0] == '#' || line[0] == ';');
}

// Drops the line break ("\n" or "\r\n") at the end.
inline std::string_view strip_break(std::string_view s) {
  if (!s.empty() && s.back() == '\n') {
    s.remove_suffix(1);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  }
  return s;
}

// One line taken apart.
struct Line {
  std::string_view raw_key;  // key part as written: leading '=' skipped, untrimmed,
                             // without the line break when the line has no '='
  std::string_view key;      // trimmed key part
  bool has_value = false;
  std::string_view value;    // trimmed value (valid when has_value)
};

// Splits `line` (with or without its line feed). Comments are not detected here.
inline Line parse(std::string_view line) {
  if (const void *nul = std::memchr(line.data(), '\0', line.size())) {
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char *>(nul) - line.data()));
  }
  Line out;
  std::size_t start = line.find_first_not_of('=');
  if (start == std::string_view::npos) start = line.size();
  std::string_view rest = line.substr(start);
  std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) {
    out.raw_key = strip_break(rest);
    out.key = trim(rest);
    return out;
  }
  out.raw_key = rest.substr(0, eq);
  out.key = trim(out.raw_key);
  std::string_view v = strip_break(rest.substr(eq + 1));
  if (!v.empty()) {
    out.has_value = true;
    out.value = trim(v);
  }
  return out;
}

// True when the line is no comment and its trimmed key equals `key`. An
// empty key never matches (blank lines and lines of only '=' have one).
inline bool matches(std::string_view line, std::string_view key, Line *parsed = nullptr) {
  if (key.empty() || is_comment(line)) return false;
  Line l = parse(line);
  if (l.key != key) return false;
  if (parsed) *parsed = l;
  return true;
}

// First occurrence of the m bytes of k in the n bytes of s (as memmem), or
// nullptr. Positions whose first and last byte both match are found 32 at a
// time (a loop compilers turn into vector code); only those are compared.
inline const char *find_bytes(const char *s, std::size_t n, const char *k, std::size_t m) {
  if (m == 0) return s;
  if (n < m) return nullptr;
  const char first = k[0], last = k[m - 1];
  const std::size_t starts = n - m + 1;
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; i + kBlock <= starts; i += kBlock) {
    const char *a = s + i, *b = a + m - 1;
    unsigned char hit[kBlock];
    for (std::size_t j = 0; j < kBlock; ++j) hit[j] = (a[j] == first) & (b[j] == last);
    unsigned long long w[kBlock / 8];
    std::memcpy(w, hit, kBlock);
    if ((w[0] | w[1] | w[2] | w[3]) == 0) continue;
    // Each hit is a byte 1 of a word: the lowest set bit names the first
    // (byte order of the machine: bit 8j is byte j on a little-endian one).
    for (std::size_t q = 0; q < kBlock / 8; ++q) {
      for (unsigned long long bits = w[q]; bits != 0;) {
        std::size_t j;
        if constexpr (std::endian::native == std::endian::little) {
          j = static_cast<std::size_t>(std::countr_zero(bits)) / 8;
          bits &= bits - 1;
        } else {
          j = static_cast<std::size_t>(std::countl_zero(bits)) / 8;
          bits &= ~(0x8000000000000000ULL >> std::countl_zero(bits));
        }
        if (std::memcmp(a + q * 8 + j, k, m) == 0) return a + q * 8 + j;
      }
    }
  }
  for (; i < starts; ++i) {
    if (s[i] == first && s[i + m - 1] == last && std::memcmp(s + i, k, m) == 0) return s + i;
  }
  return nullptr;
}

// Walks the lines of `text` that may match `key`: a line can only match when
// the key's bytes occur in it, so the scan jumps from one occurrence of the
// key to the next (find_bytes) instead of taking every line apart.
// `fn(line_begin, line_end_with_break, parsed)` returns false to stop.
template <typename Fn>
void for_each_match(std::string_view text, std::string_view key, Fn &&fn) {
  if (key.empty()) return;
  const char *const end = text.data() + text.size();
  const char *from = text.data();
  while (from < end) {
    const char *h = find_bytes(from, static_cast<std::size_t>(end - from), key.data(), key.size());
    if (!h) return;
    // Line containing the hit.
    // `from` is always a line start, so the line begins after the last
    // line feed between it and the hit.
    const void *prev = ::memrchr(from, '\n', static_cast<std::size_t>(h - from));
    const char *lb = prev ? static_cast<const char *>(prev) + 1 : from;
    const void *nl = std::memchr(h, '\n', static_cast<std::size_t>(end - h));
    const char *le = nl ? static_cast<const char *>(nl) + 1 : end;
    std::string_view line(lb, static_cast<std::size_t>(le - lb));
    Line parsed;
    if (matches(line, key, &parsed)) {
      if (!fn(lb, le, parsed)) return;
    }
    from = le;
  }
}

}  // namespace vexa::kv
