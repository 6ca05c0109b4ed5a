// Length of a contiguous netmask given as four numbers.
#include <cstdint>

#include <vexasettings/net.h>

#include "corelib/internal/diag.h"

extern "C" int VEXANetCalMask(const int parts[4]) {
  VEXA_CHECK(parts, 0);
  std::uint32_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    if (parts[i] < 0 || parts[i] > 255) {
      VEXA_ERR(ERR_BAD_IP_ADDRESS);
      return 0;
    }
    mask = (mask << 8) | static_cast<std::uint32_t>(parts[i]);
  }
  int ones = 0;
  while (ones < 32 && (mask & (0x80000000u >> ones))) ++ones;
  const std::uint32_t below = ones == 32 ? 0 : (0xFFFFFFFFu >> ones);
  if (mask & below) {
    VEXA_ERR(ERR_BAD_IP_ADDRESS);
    return 0;
  }
  return ones;
}
