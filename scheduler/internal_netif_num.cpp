// The number of LAN ports: VEXAInternalNetifNum.
#include <vexasched/autopower.h>

#include <cstdio>
#include <cstdlib>

#include <vlibc/keyvalue.h>

#include "corelib/internal/read_first_line.h"

extern "C" int VEXAInternalNetifNum(void) {
  char line[64];
  if (vexa::read_first_line("/proc/sys/kernel/vexa_internal_netif_num", line) >= 0) {
    int n = 0;
    if (std::sscanf(line, "%d", &n) == 1 && n > 0) return n;
  }
  char value[16] = {};
  if (VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "maxlanport", value, sizeof value, 0) > 0)
    return static_cast<int>(std::strtol(value, nullptr, 10));
  return 1;
}
