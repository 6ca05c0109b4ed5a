// Choosing the deep power-saving mode (EuP): VEXAEupStatusModify.
#include <vexasched/autopower.h>

#include <cstdio>

#include "corelib/internal/diag.h"
#include "scheduler/internal/bios_device.h"

extern "C" int VEXAEupStatusModify(void) try {
  vexa::sched::bios::Device dev;
  if (!dev.open()) {
    VEXA_ERR(ERR_FILE_OPEN);
    return -1;
  }
  int q = dev.request(VEXA_BIOS_EUP_QUERY, nullptr);
  dev.close();
  if (q == 2) return 0;
  int n = VEXAInternalNetifNum();
  if (n <= 0) {
    VEXA_ERR(ERR_EXEC);
    return -1;
  }
  bool wol = false;
  for (int i = 0; i < n && !wol; ++i) {
    char ifname[16];
    std::snprintf(ifname, sizeof ifname, "eth%d", i);
    wol = VEXANetWolIsEnabled(ifname) == 1;
  }
  // EuP cuts the network card's power: off while Wake-on-LAN or an
  // automatic power-on needs it.
  bool eup;
  if (wol) {
    eup = false;
  } else if (q == 0) {
    eup = true;
  } else {
    VEXA_POWER_SCHED on[VEXA_POWER_SCHED_MAX];
    int count = VEXAAutoPowerConfGet(VEXA_POWER_LIST_ON, VEXA_POWER_SCHED_MAX, on);
    if (count < 0) return -1;
    eup = true;
    for (int i = 0; i < count; ++i)
      if (on[i].enabled == 1) eup = false;
  }
  (void)VEXASuperioEupControl(eup ? 1 : 0);
  return 0;
} VEXA_ENTRY_CATCH(-1)
