// The number of LAN ports: VEXAInternalNetifNum.
#include <vexasched/autopower.h>

#include <cstdio>
#include <cstdlib>

#include <vlibc/keyvalue.h>

#include "corelib/internal/file.h"

// The proc entry counts only when it yields a positive number; otherwise the maxlanport key is
// used, and 1 when neither gives a value.
extern "C" int VEXAInternalNetifNum(void) {
  if (vexa::UniqueFile f{std::fopen("/proc/sys/kernel/vexa_internal_netif_num", "re")}) {
    int n = 0;
    if (std::fscanf(f.get(), "%d", &n) == 1 && n > 0) return n;
  }
  char value[16] = {};
  if (VLIBCFileGetKeyValue("/etc.defaults/vexainfo.conf", "maxlanport", value, sizeof value, 0) > 0)
    return static_cast<int>(std::strtol(value, nullptr, 10));
  return 1;
}
