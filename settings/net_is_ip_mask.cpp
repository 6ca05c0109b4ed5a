// Is a text a valid netmask? Rewrites it in plain decimal when it is.
#include <cstdio>
#include <cstring>

#include <vexasettings/net.h>

#include "corelib/internal/diag.h"

extern "C" int VEXANetIsIPMask(char *szMask) {
  int p[4] = {};
  if (!szMask || VEXANetSepIP(szMask, p) != 4 || VEXANetCalMask(p) == 0) {
    VEXA_ERR(ERR_BAD_IP_ADDRESS);
    return 0;
  }
  // Parts of 0 to 255 are never longer in decimal than in the text they
  // were read from, so the text's own buffer holds the result.
  std::snprintf(szMask, std::strlen(szMask) + 1, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
  return 1;
}
