// The number of LAN ports: VEXAInternalNetifNum.
#include <vexasched/autopower.h>

#include <cstdio>
#include <cstdlib>

#include <vlibc/keyvalue.h>

extern "C" int VEXAInternalNetifNum(void) {
  if (FILE *f = std::fopen("/proc/sys/kernel/vexa_internal_netif_num", "re")) {
    int n = 0;
    bool ok = std::fscanf(f, "%d", &n) == 1;
    std::fclose(f);
    if (ok && n > 0) return n;
  }
  char value[16] = {};
  if (VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "maxlanport", value, sizeof value, 0) > 0)
    return static_cast<int>(std::strtol(value, nullptr, 10));
  return 1;
}
