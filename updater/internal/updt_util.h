// Small helpers shared by the update driver's source units.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

#include "corelib/internal/fixed_text.h"

namespace updt {

// "<gszUpdateDir>/<name>": the update's files are never taken from the
// working directory.
std::string update_dir_file(const char *name);

// Decimal conversion as the version files need it: leading blanks and a sign
// are allowed, conversion stops at the first non-digit, no digits give 0.
// Values beyond the range are clamped.
inline int64_t to_int64(const char *sz) {
  if (!sz) return 0;
  errno = 0;
  long long v = std::strtoll(sz, nullptr, 10);
  return static_cast<int64_t>(v);
}

inline int32_t to_int32(const char *sz) {
  int64_t v = to_int64(sz);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// First value of szKey in the key-value file szPath, cut to cbBuf - 1
// characters. False when the file or the key is missing.
inline bool read_key(const char *szPath, const char *szKey, char *szBuf, int cbBuf) {
  std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
  char value[1024];
  int cb = VLIBCFileGetKeyValue(szPath, szKey, value, sizeof value, 0);
  if (cb < 0 && VLIBCErrGet() == ERR_BUFFER_TOO_SMALL) {
    // Longer than any value of these files: read it whole, then cut.
    cb = VLIBCFileGetKeyValue(szPath, szKey, nullptr, 0, 0);
    if (cb <= 0) return false;
    std::unique_ptr<char[]> big(new (std::nothrow) char[static_cast<size_t>(cb)]);
    if (!big || VLIBCFileGetKeyValue(szPath, szKey, big.get(), cb, 0) <= 0) return false;
    vexa::copy_cut(szBuf, static_cast<size_t>(cbBuf), big.get());
    return true;
  }
  if (cb <= 0) return false;
  vexa::copy_cut(szBuf, static_cast<size_t>(cbBuf), value);
  return true;
}

inline bool exists(const char *szPath) {
  struct stat st;
  return ::stat(szPath, &st) == 0;
}

// Available bytes of the file system holding szPath; 0 when statfs fails.
inline uint64_t avail_bytes(const char *szPath) {
  struct statfs sfs;
  if (::statfs(szPath, &sfs) != 0) return 0;
  return static_cast<uint64_t>(sfs.f_bavail) * static_cast<uint64_t>(sfs.f_bsize);
}

}  // namespace updt
