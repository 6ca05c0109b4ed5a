// Reading the one line of a small file: a value of /proc, the host name, a
// tool's answer in a scratch file. (A number read with fscanf, which passes
// over blank lines, keeps its fscanf.)
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "corelib/internal/file.h"

namespace vexa {

// Reads the first line of `path` into `buf` (`size` bytes) exactly as
// fgets(3) reads it: at most size - 1 bytes, up to and including the line
// feed (a longer line is cut and its rest not read), always terminated;
// carriage returns and other bytes stay as they are. Returns the length of
// what is in `buf` (strlen): 0 for an empty file and after a read error
// (buf then holds ""), -1 when the file cannot be opened (fopen's errno
// kept). The file is opened as fopen(3) opens it (links followed), with
// close-on-exec, and closed before the return. Allocates nothing beyond
// the stream itself and throws nothing: usable in every C operation.
inline long read_first_line(const char *path, char *buf, std::size_t size) {
  if (size == 0) return 0;
  buf[0] = '\0';
  UniqueFile f(std::fopen(path, "re"));
  if (!f) return -1;
  const int cap = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  if (!std::fgets(buf, cap, f.get())) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<long>(std::strlen(buf));
}

template <std::size_t N> long read_first_line(const char *path, char (&buf)[N]) {
  return read_first_line(path, buf, N);
}

}  // namespace vexa
