// Unique temporary names: prefix, process identifier and a call counter.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <vlibc/file_util.h>

#include "corelib/internal/diag.h"

namespace {
std::atomic<int> g_calls{0};
}

extern "C" int VLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf) {
  VEXA_CHECK(szPrefix && szBuf && cbBuf >= 0, -1);
  std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%d-%d", static_cast<int>(::getpid()), g_calls.fetch_add(1));
  const size_t prefix = std::strlen(szPrefix);
  const size_t tail = std::strlen(suffix);
  if (prefix + tail + 1 > static_cast<size_t>(cbBuf)) {
    VEXA_ERR(ERR_BAD_PARAMETER);
    return -1;
  }
  // Both lengths are known to fit (and the buffer is zeroed): plain copies.
  std::memcpy(szBuf, szPrefix, prefix);
  std::memcpy(szBuf + prefix, suffix, tail);
  return 0;
}
