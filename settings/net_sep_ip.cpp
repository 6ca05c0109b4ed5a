// Splitting a dotted IPv4 address text into its four numbers.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <vexasettings/net.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"

namespace {

// One number in automatic base ("0x" hexadecimal, leading "0" octal, else
// decimal; leading blanks and a sign allowed). False when no digits were
// read or the value does not fit an int.
bool number(const char *p, const char **end, int *out) {
  char *e = nullptr;
  errno = 0;
  const long v = std::strtol(p, &e, 0);
  *end = e;
  if (e == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

extern "C" int VEXANetSepIP(const char *szIP, int parts[4]) {
  VEXA_CHECK(szIP && parts, 0);
  char text[32];
  vexa::copy_cut(text, szIP);
  const char *p = text;
  for (int i = 0; i < 3; ++i) {
    const char *end = nullptr;
    if (!number(p, &end, &parts[i])) {
      VEXA_ERR(ERR_BAD_IP_ADDRESS);
      return i;
    }
    if (end[0] != '.' || end[1] == '.') {
      VEXA_ERR(ERR_BAD_IP_ADDRESS);
      return i + 1;
    }
    p = end + 1;
  }
  if (*p == '\0') return 3;
  const char *end = nullptr;
  if (!number(p, &end, &parts[3]) || *end != '\0') {
    VEXA_ERR(ERR_BAD_IP_ADDRESS);
    return 3;
  }
  return 4;
}
