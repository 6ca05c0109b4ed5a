// Whether the appliance is a junior model (smaller flash plan).
#include <cstring>

#include "bootmedia/patch_info.h"
#include <vlibc/keyvalue.h>

#include "corelib/internal/read_first_line.h"

namespace {

// Compares the last strlen(suffix) bytes of the first len bytes of s; a string shorter than the
// suffix gives false, so nothing before s is read.
bool ends_with(const char *s, size_t len, const char *suffix) {
  size_t n = std::strlen(suffix);
  return len >= n && std::memcmp(s + len - n, suffix, n) == 0;
}

}  // namespace

// Returns 1 when the unique value starts with sdkdebug or ends with _junior, else when the first
// line of the kernel hardware version ends with -j; a missing key, a value shorter than 7
// characters or an unreadable version gives 0.
extern "C" int VEXAIsJunior(void) {
  char unique[100] = {};
  if (VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "unique", unique, sizeof unique, 0) <=
          0 ||
      std::strlen(unique) < 7) {
    return 0;
  }
  size_t len = std::strlen(unique);
  if (std::strncmp(unique, "sdkdebug", 8) == 0 || ends_with(unique, len, "_junior")) return 1;

  char line[100];
  const long got = vexa::read_first_line("/proc/sys/kernel/vexa_hw_version", line);
  if (got <= 0) return 0;
  len = static_cast<size_t>(got);
  // For "v-j\n", got is 4 and len becomes 3, so "v-j" is compared and ends with "-j": 1.
  if (len > 0) --len;  // the line end
  return len >= 2 && ends_with(line, len, "-j") ? 1 : 0;
}
