// Is a text a usable IPv4 host address?
#include <vexasettings/net.h>

#include "corelib/internal/diag.h"

// Returns 1 only for four parts with the first 1 to 223 but not 127 and the others 0 to 255, else
// 0 with ERR_BAD_IP_ADDRESS.
extern "C" int VEXANetIsIPAddr(const char *szIP) {
  int p[4] = {};
  const bool ok = szIP && VEXANetSepIP(szIP, p) == 4 && p[0] >= 1 && p[0] <= 223 &&
                  p[0] != 127 && p[1] >= 0 && p[1] <= 255 && p[2] >= 0 && p[2] <= 255 &&
                  p[3] >= 0 && p[3] <= 255;
  if (!ok) {
    VEXA_ERR(ERR_BAD_IP_ADDRESS);
    return 0;
  }
  return 1;
}
